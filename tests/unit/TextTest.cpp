#include "text/GbkText.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

using namespace lexora::text;

TEST(GbkText, ConvertsBothWaysAndCountsBytes) {
    struct Case {
        const char *utf8;
        const char *gbk;
    } cases[] = {
        {"USA", "USA"},    {"（", "\xA3\xA8"}, {"）", "\xA3\xA9"},
        {"①", "\xA2\xD9"}, {"⑨", "\xA2\xE1"},  {"个人计算机", "\xB8\xF6\xC8\xCB\xBC\xC6\xCB\xE3\xBB\xFA"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GbkFromUtf8(c.utf8), c.gbk) << c.utf8;
        EXPECT_EQ(Utf8FromGbk(c.gbk), c.utf8) << c.utf8;
    }
    EXPECT_EQ(GbkFromUtf8("个人").size(), 4u);
}

TEST(GbkText, CharactersGbkLacksBecomeQuestionMarks) {
    EXPECT_EQ(GbkFromUtf8("a\xF0\x9F\x98\x80"
                          "b"),
              "a?b");                               // an emoji
    EXPECT_EQ(GbkFromUtf8("x\xFFy"), "x?y");        // malformed UTF-8
    EXPECT_EQ(GbkFromUtf8("\xE2\x82\xAC"), "\x80"); // the euro sign exists in GBK as one byte
    EXPECT_FALSE(IsGbkRepresentable("\xF0\x9F\x98\x80"));
    EXPECT_TRUE(IsGbkRepresentable("计算机 PC"));
}

TEST(GbkText, InvalidGbkBecomesReplacementCharacter) {
    EXPECT_EQ(Utf8FromGbk("a\xFF"), "a\xEF\xBF\xBD");
    EXPECT_EQ(Utf8FromGbk("\xB8"), "\xEF\xBF\xBD"); // a lone lead byte at the end
}

TEST(GbkText, TrimsControlCharactersAndBlanksOnly) {
    EXPECT_EQ(TrimControl("  \t\r\nabc \x01"), "abc");
    EXPECT_EQ(TrimControl(" a b "), "a b");
    EXPECT_EQ(TrimControl(" \t "), "");
    EXPECT_EQ(TrimControl("\xA1\xA1x"), "\xA1\xA1x"); // an ideographic space is not trimmed
}

TEST(GbkText, PrefixNeverCutsADoubleByteCharacter) {
    std::string s = "ab" + GbkFromUtf8("中文");
    EXPECT_EQ(GbkPrefixLength(s, 6), 6u);
    EXPECT_EQ(GbkPrefixLength(s, 5), 4u);
    EXPECT_EQ(GbkPrefixLength(s, 3), 2u);
    EXPECT_EQ(GbkPrefixLength(s, 100), 6u);
    EXPECT_EQ(GbkPrefixLength("abc\xB8", 4), 4u); // a lone trailing lead byte counts as one
}

// One set of UTF-8 rules for the program: the strict decoder refuses what the substituting one
// replaces, byte by byte.
TEST(Utf8, MalformedInputIsRefusedOrReplacedByteByByte) {
    struct Case {
        const char *name;
        std::string utf8;
        std::u32string substituted;
    } cases[] = {
        {"plain and four-byte", "a\xE4\xB8\xAD\xF0\x9F\x98\x80", U"a\u4E2D\U0001F600"},
        {"stray continuation byte",
         "a\x80"
         "b",
         U"a\uFFFD"
         "b"},
        {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut short", "\xE5\x8C", U"\uFFFD\uFFFD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::u32string strict;
        const bool wellFormed = c.substituted.find(kReplacementCharacter) == std::u32string::npos;
        EXPECT_EQ(DecodeUtf8(c.utf8, strict), wellFormed);
        EXPECT_EQ(DecodeUtf8Substituting(c.utf8), c.substituted);
        if (wellFormed)
            EXPECT_EQ(strict, c.substituted);
    }
    // GBK conversion follows the same rules: one "?" per malformed byte, one per character GBK lacks.
    EXPECT_EQ(GbkFromUtf8("a\xC0\xAF"
                          "b"),
              "a??b");
    EXPECT_EQ(GbkFromUtf8("a\xF0\x9F\x98\x80"
                          "b"),
              "a?b");
}
