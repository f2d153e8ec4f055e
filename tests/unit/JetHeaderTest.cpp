/*
 * Checks the Jet header reader against page 0 of sample database files and against hand-built
 * pages. Each sample must parse as Jet4 with the expected password and database key. A password
 * written with StorePassword must read back through the RC4 mask, and short or unmarked pages must
 * come out as NotJet. ReadPage0 supplies the page, and tests that need the samples skip when they
 * are absent; the UTF-8/UTF-16 converters are checked on a character beyond the basic plane and on
 * a malformed byte.
 */
#include "store/jet4/Jet4Header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace lexora::jet4;

namespace {
// Reads at most kPageSize bytes from the start of a sample and cuts the vector to what was read. A
// file that cannot be opened therefore gives an empty page, and a short file gives a short one,
// which the round-trip test uses to detect that the samples are absent.
std::vector<std::uint8_t> ReadPage0(const std::string &name) {
    std::ifstream in(std::string(LEXORA_SAMPLES_DIR) + "/" + name, std::ios::binary);
    std::vector<std::uint8_t> page(kPageSize);
    in.read(reinterpret_cast<char *>(page.data()), static_cast<std::streamsize>(page.size()));
    page.resize(static_cast<std::size_t>(in.gcount()));
    return page;
}
} // namespace

TEST(JetHeader, ReadsFilesWrittenByOtherPrograms) {
    if (!std::filesystem::exists(LEXORA_SAMPLES_DIR))
        GTEST_SKIP() << "sample files not found at " << LEXORA_SAMPLES_DIR;
    struct Case {
        const char *file;
        const char16_t *password;
        std::uint32_t dbKey;
    } cases[] = {
        {"password-Secr3t.mdb", u"Secr3t", 0},
        {"test2V2000.mdb", u"", 0},
        {"db-enc.mdb", u"", 0xa7b773e0},
        {"emptyJet4.mdb", u"", 0},
        {"adox_jet4.mdb", u"", 0},
    };
    for (const auto &c : cases) {
        HeaderInfo h = ParseHeader(ReadPage0(c.file));
        EXPECT_EQ(h.format, Format::Jet4) << c.file;
        EXPECT_EQ(h.password, c.password) << c.file;
        EXPECT_EQ(h.dbKey, c.dbKey) << c.file;
    }
}

TEST(JetHeader, PasswordFieldRoundTrips) {
    auto page = ReadPage0("emptyJet4.mdb");
    if (page.size() != kPageSize)
        GTEST_SKIP() << "sample files not found at " << LEXORA_SAMPLES_DIR;
    // Unmask, store a password, mask again: the parser must read it back.
    Rc4(kHeaderMaskKey, std::span(page).subspan(kMaskedOffset, kMaskedLength));
    double date = 0;
    // The creation date is copied out of the unmasked page as raw bytes and handed back to
    // StorePassword unchanged; the test never looks at its value.
    std::memcpy(&date, page.data() + kCreationDateOffset, sizeof date);
    StorePassword(page, u"marlowe中文", date);
    // RC4 with the same key is its own inverse, so a second pass over the same span restores the
    // mask.
    Rc4(kHeaderMaskKey, std::span(page).subspan(kMaskedOffset, kMaskedLength));
    EXPECT_EQ(ParseHeader(page).password, u"marlowe中文");
    // A password of 21 UTF-16 units is refused with invalid_argument, while the nine-unit one
    // above is accepted.
    EXPECT_THROW(StorePassword(page, std::u16string(21, u'x'), date), std::invalid_argument);
}

TEST(JetHeader, RejectsWhatIsNotAJetHeader) {
    EXPECT_EQ(ParseHeader(std::vector<std::uint8_t>(10)).format, Format::NotJet);
    EXPECT_EQ(ParseHeader(std::vector<std::uint8_t>(kPageSize)).format, Format::NotJet);
    // With "Standard Jet DB" placed at offset 4, the byte at 0x14 picks the version: 0 gives Jet3,
    // and 7 is not recognized. The 10-byte buffer and the all-zero page above both lack the
    // signature.
    std::vector<std::uint8_t> page(kPageSize);
    std::memcpy(page.data() + 4, "Standard Jet DB", 15);
    page[0x14] = 0;
    EXPECT_EQ(ParseHeader(page).format, Format::Jet3);
    page[0x14] = 7;
    EXPECT_EQ(ParseHeader(page).format, Format::NotJet);
}

TEST(JetHeader, Utf16Conversions) {
    EXPECT_EQ(Utf16FromUtf8("a中\xF0\x9F\x98\x80"), std::u16string(u"a中\U0001F600"));
    EXPECT_EQ(Utf8FromUtf16(u"a中\U0001F600"), "a中\xF0\x9F\x98\x80");
    // 0xFF cannot start a UTF-8 sequence, so it becomes the single replacement character U+FFFD.
    EXPECT_EQ(Utf16FromUtf8("\xFF"), std::u16string(u"\uFFFD"));
}
