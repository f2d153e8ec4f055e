#include "store/FieldCipher.h"
#include "text/GbkText.h"

#include <gtest/gtest.h>

#include <set>

using namespace lexora::store;

namespace {
std::string ConvertMessage(std::string_view value) {
    try {
        DecipherField(value, kDictionaryKey);
    } catch (const ConvertError &e) {
        return e.what();
    }
    return "no error";
}
} // namespace

TEST(FieldCipher, KnownValuesFromTheDefinition) {
    // Seed 0x10, plain "A" (65): (16 + 65) % 255 = 81; 81 ^ 'u' (117) = 36 = 0x24.
    EXPECT_EQ(EncipherFieldWithSeed("A", kDictionaryKey, 0x10), "1024");
    EXPECT_EQ(DecipherField("1024", kDictionaryKey), "A");
    // Lower-case digits read the same.
    EXPECT_EQ(DecipherField("ff3a", kDictionaryKey), DecipherField("FF3A", kDictionaryKey));
}

TEST(FieldCipher, RoundTripsEveryByteAndEverySeed) {
    std::string all;
    for (int b = 1; b <= 254; ++b)
        all.push_back(static_cast<char>(b));
    for (int seed = 0; seed <= 255; ++seed) {
        std::string value = EncipherFieldWithSeed(all, kDictionaryKey, static_cast<std::uint8_t>(seed));
        ASSERT_EQ(value.size(), 2 + 2 * all.size());
        ASSERT_EQ(DecipherField(value, kDictionaryKey), all) << "seed " << seed;
    }
    std::string chinese = lexora::text::GbkFromUtf8("传输控制协议/网际协议");
    EXPECT_EQ(DecipherField(EncipherField(chinese, kDictionaryKey), kDictionaryKey), chinese);
}

TEST(FieldCipher, ShortAndOddValues) {
    EXPECT_EQ(ConvertMessage("A"), "'$' is not a valid integer value");
    EXPECT_EQ(ConvertMessage("AB"), "'$' is not a valid integer value");
    EXPECT_EQ(ConvertMessage(""), "'$' is not a valid integer value");
    // Three characters: the lone digit is read as a one-digit number.
    // seed 0x10, s = 0x5: x = 5 ^ 'u' = 112 > 16, plain 96.
    EXPECT_EQ(DecipherField("105", kDictionaryKey), std::string(1, static_cast<char>(96)));
    // Odd length above three: the last lone digit is ignored.
    EXPECT_EQ(DecipherField("10247", kDictionaryKey), "A");
    EXPECT_EQ(DecipherField("1024F", kDictionaryKey), "A");
}

TEST(FieldCipher, NonHexPairsFailWithTheirText) {
    EXPECT_EQ(ConvertMessage("ZZ24"), "'$ZZ' is not a valid integer value");
    EXPECT_EQ(ConvertMessage("10G4"), "'$G4' is not a valid integer value");
    EXPECT_EQ(ConvertMessage("10 4"), "'$ 4' is not a valid integer value");
    EXPECT_EQ(ConvertMessage("1024-1"), "'$-1' is not a valid integer value");
}

TEST(FieldCipher, KeyWrapsAfterItsLastCharacter) {
    // A text longer than the key: byte 67 is mixed with key character 1 again.
    std::string plain(70, 'x');
    std::string value = EncipherFieldWithSeed(plain, kDictionaryKey, 0);
    EXPECT_EQ(DecipherField(value, kDictionaryKey), plain);
    const std::string shortKey = "k";
    std::string v2 = EncipherFieldWithSeed("abc", shortKey, 7);
    EXPECT_EQ(DecipherField(v2, shortKey), "abc");
    // With a one-character key every step uses the same key byte: check step 2 by hand.
    // seed 7: c1 = (7 + 97) % 255 ^ 'k' = 104 ^ 107 = 3; c2 = (3 + 98) ^ 107 = 101 ^ 107 = 14.
    EXPECT_EQ(v2.substr(0, 6), "07030E");
}

TEST(FieldCipher, SeedsDifferButDecipherTheSame) {
    std::set<std::string> values;
    for (int i = 0; i < 50; ++i) {
        std::string v = EncipherField("PC", kDictionaryKey);
        EXPECT_EQ(DecipherField(v, kDictionaryKey), "PC");
        values.insert(v);
    }
    EXPECT_GT(values.size(), 10u);
}

TEST(FieldCipher, SeedOf255GivesFirstBytesBack) {
    for (int b = 1; b <= 254; ++b) {
        std::string plain(1, static_cast<char>(b));
        EXPECT_EQ(DecipherField(EncipherFieldWithSeed(plain, kDictionaryKey, 255), kDictionaryKey), plain);
    }
}

TEST(FieldCipher, Byte255AfterChain255ComesBackAsZero) {
    // Find a text whose chaining value before its last byte is 255, then append 255.
    for (int b = 1; b <= 254; ++b) {
        std::string v = EncipherFieldWithSeed(std::string(1, static_cast<char>(b)), kDictionaryKey, 3);
        if (v.substr(2) == "FF") {
            std::string plain = std::string(1, static_cast<char>(b)) + '\xFF';
            std::string out = DecipherField(EncipherFieldWithSeed(plain, kDictionaryKey, 3), kDictionaryKey);
            EXPECT_EQ(out, std::string(1, static_cast<char>(b)) + '\0');
            return;
        }
    }
    GTEST_SKIP() << "no first byte reaches a chaining value of 255 with this seed";
}

TEST(FieldCipher, EmptyTextIsNotEnciphered) {
    EXPECT_EQ(EncipherField("", kDictionaryKey), "");
}
