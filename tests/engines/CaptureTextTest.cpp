// What the capture engine makes of a line of screen text, and how it hands the text out.

#include "CaptureText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lexora::capture::CaptureAt;
using lexora::capture::CopyOut;
using lexora::capture::GbkForDelivery;
using lexora::capture::Utf32FromUtf8;
using lexora::capture::Utf8FromUtf32;

namespace {

// One row of the token-rule table; name is streamed with each failure to show which row broke.
struct TokenCase {
    const char *name;
    const char *line; // UTF-8; the pointed character is the one after the '|' marker
    const char *expected;
};

// Splits "ab|cd" into the line "abcd" and the index of 'c'.
std::pair<std::u32string, std::size_t> Pointed(const char *marked) {
    // Converting first makes the index count code points, so a CJK character before the marker
    // counts as one.
    std::u32string line = Utf32FromUtf8(marked);
    std::size_t at = line.find(U'|');
    // EXPECT rather than ASSERT, as gtest's ASSERT macros need a function returning void.
    EXPECT_NE(at, std::u32string::npos) << marked;
    line.erase(at, 1);
    return {line, at};
}

// As the rows show, the pointed token keeps inner dots, slashes, ampersands, hyphens, apostrophes
// and a trailing dot but loses brackets, quotes and other punctuation; the blanks after it become
// one space, the rest of the line follows, and trailing blanks and the line ending go.
TEST(CaptureAtTest, TokenRule) {
    const std::vector<TokenCase> cases = {
        {"plain word, rest of line", "the |quick brown fox", "quick brown fox"},
        {"first character of a word", "|quick brown", "quick brown"},
        {"last character of the line", "brown fo|x", "fox"},
        {"dots stay", "use e.|g. this", "e.g. this"},
        {"slash stays", "over TCP|/IP today", "TCP/IP today"},
        {"ampersand stays", "our R&|D lab", "R&D lab"},
        {"hyphen stays", "Wi-F|i zone", "Wi-Fi zone"},
        {"trailing dot stays", "end of Wi-Fi|.", "Wi-Fi."},
        {"brackets come off", "the (N|ATO) treaty", "NATO treaty"},
        {"pointing at the bracket itself", "the |(NATO) treaty", "NATO treaty"},
        {"nested punctuation", "say [\"OK|\"], then", "OK then"},
        {"comma and colon", "see: |ASAP, now", "ASAP now"},
        {"question and exclamation", "is it |FYI?! yes", "FYI yes"},
        {"semicolon", "one; |two; three", "two three"},
        {"curly quotes", "\u201c|NASA\u201d said", "NASA said"},
        {"full-width brackets", "\uff08|NATO\uff09 \u5317\u7ea6", "NATO \u5317\u7ea6"},
        {"CJK run is one token", "\u7f29|\u5199 ok", "\u7f29\u5199 ok"},
        {"apostrophe inside stays", "it do|n't work", "don't work"},
        {"tab and several blanks before the rest", "|IBM\t  big   blue  ", "IBM big   blue"},
        {"no-break space is a blank", "|IBM\u00a0corp", "IBM corp"},
        {"ideographic space is a blank", "|IBM\u3000corp", "IBM corp"},
        {"line ending is not part of the rest", "|IBM corp\n", "IBM corp"},
        {"rest stops at the line, not before its punctuation", "|A: (b), c.", "A (b), c."},
        {"pointing at a blank", "one| two", ""},
        {"punctuation only", "a |(!) b", ""},
        {"empty line", "|", ""},
    };
    for (const TokenCase &c : cases) {
        auto [line, index] = Pointed(c.line);
        EXPECT_EQ(Utf8FromUtf32(CaptureAt(line, index)), c.expected) << c.name;
    }
}

TEST(CaptureAtTest, IndexPastTheLineGivesNothing) {
    // An index equal to the line's length is already past its end.
    EXPECT_TRUE(CaptureAt(U"abc", 3).empty());
    EXPECT_TRUE(CaptureAt(U"abc", 1000).empty());
    EXPECT_TRUE(CaptureAt(U"", 0).empty());
}

TEST(DeliveryTest, ConvertsToGbkWithQuestionMarksForWhatGbkLacks) {
    // The expected bytes are the GBK forms of the two CJK characters; full-width brackets map to
    // two-byte GBK codes too.
    EXPECT_EQ(GbkForDelivery(U"NATO \u5317\u7ea6"), "NATO \xb1\xb1\xd4\xbc");
    EXPECT_EQ(GbkForDelivery(U"\uff08A\uff09"), "\xa3\xa8"
                                                "A"
                                                "\xa3\xa9");
    // Neither the emoji nor the Thai letter exists in GBK, so each becomes one "?".
    EXPECT_EQ(GbkForDelivery(U"ok \U0001F600 \u0E01!"), "ok ? ?!"); // an emoji, a Thai letter
}

struct CutCase {
    const char *name;
    std::string text;
    int size;
    std::string expected;
};

// size counts the terminating NUL. Example size 9: 8 bytes for text, "NATO " and the first
// character fill 7, the next would need 9, so 7 are copied.
TEST(DeliveryTest, CopyOutCutsBetweenCharactersWithinTheSize) {
    const std::string nato = "NATO \xb1\xb1\xd4\xbc"; // "NATO 北约", 9 bytes
    const std::vector<CutCase> cases = {
        {"room for all", nato, 1025, nato},
        {"exactly enough for all and the NUL", nato, 10, nato},
        {"one short: the last character goes whole", nato, 9, "NATO \xb1\xb1"},
        {"would split a character", nato, 7, "NATO "},
        {"ends on a character boundary", nato, 8, "NATO \xb1\xb1"},
        {"room for the NUL only", nato, 1, ""},
        {"ASCII cut anywhere", "abcdef", 4, "abc"},
        {"nothing held", "", 16, ""},
    };
    for (const CutCase &c : cases) {
        // Four '#' guard bytes past size let the check after the call catch a write beyond it.
        std::vector<char> buffer(static_cast<std::size_t>(c.size) + 4, '#');
        // The return value counts the copied bytes without the NUL.
        std::int32_t copied = CopyOut(c.text, buffer.data(), c.size);
        EXPECT_EQ(std::string(buffer.data()), c.expected) << c.name;
        EXPECT_EQ(copied, static_cast<std::int32_t>(c.expected.size())) << c.name;
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.size)], '#') << c.name << ": wrote past size";
    }
}

TEST(DeliveryTest, CopyOutWithoutRoomTouchesNothing) {
    char buffer[4] = {'#', '#', '#', '#'};
    // A size of 0 or below copies nothing; buffer[0] staying '#' shows no NUL was written either.
    EXPECT_EQ(CopyOut("abc", buffer, 0), 0);
    EXPECT_EQ(CopyOut("abc", buffer, -5), 0);
    EXPECT_EQ(buffer[0], '#');
    // A null buffer copies nothing whatever the size.
    EXPECT_EQ(CopyOut("abc", nullptr, 16), 0);
}

TEST(Utf8Test, RoundTripsAndReplacesMalformedBytes) {
    const char *text = "a\u00e9\u5317\U0001F600";
    // The text holds characters of one, two, three and four UTF-8 bytes.
    EXPECT_EQ(Utf8FromUtf32(Utf32FromUtf8(text)), text);
    EXPECT_EQ(Utf32FromUtf8("a\xff"
                            "b"),
              U"a\uFFFD"
              "b");
    EXPECT_EQ(Utf32FromUtf8("\xe5\x8c"), U"\uFFFD\uFFFD"); // cut short
    EXPECT_EQ(Utf32FromUtf8("\xc0\xaf"), U"\uFFFD\uFFFD"); // overlong
}

} // namespace
