/*
 * Checks how a typed search word becomes SQL text. TrimSearchWord drops dots, blanks and control
 * bytes. AddSearchCondition turns the result into a like or an equals clause on the named column,
 * doubling single quotes. SearchQueryLines joins the select, that condition and the ordering. An
 * empty word gives no condition, so only the select and order lines remain. GBK input is built
 * with GbkFromUtf8 so that the double-byte cases hold real encoded characters.
 */
#include "lookup/SearchText.h"
#include "text/GbkText.h"

#include <gtest/gtest.h>

using namespace lexora::lookup;
using lexora::text::GbkFromUtf8;

TEST(SearchText, CleaningAndConditions) {
    // typed is the raw input and word its trimmed form; fuzzy and exact are the conditions
    // expected when AddSearchCondition gets true and false.
    struct Case {
        const char *typed;
        const char *word;
        const char *fuzzy;
        const char *exact;
    } cases[] = {
        {"a.b.c", "abc", " where slc like '%abc%'", " where slc = 'abc'"},
        {"a b", "ab", " where slc like '%ab%'", " where slc = 'ab'"},
        {" U.S.A. ", "USA", " where slc like '%USA%'", " where slc = 'USA'"},
        {"O'K", "O'K", " where slc like '%O''K%'", " where slc = 'O''K'"},
        {"[x]", "[x]", " where slc like '%%x%%'", " where slc = '[x]'"},
        {"50%_", "50%_", " where slc like '%50%_%'", " where slc = '50%_'"}, // not masked: wildcards
        {"TCP/IP", "TCP/IP", " where slc like '%TCP/IP%'", " where slc = 'TCP/IP'"},
        {"a\tb\x01", "ab", " where slc like '%ab%'", " where slc = 'ab'"},
        {"x'; delete from slcb; --", "x';deletefromslcb;--", " where slc like '%x'';deletefromslcb;--%'",
         " where slc = 'x'';deletefromslcb;--'"},
    };
    for (const auto &c : cases) {
        // The trimmed word, not the typed text, feeds both condition checks, so a trimming fault
        // shows in all three expectations.
        std::string word = TrimSearchWord(c.typed);
        EXPECT_EQ(word, c.word) << c.typed;
        // value_or("none") turns a missing condition into a comparable string, so it fails
        // readably instead of throwing.
        EXPECT_EQ(AddSearchCondition("slc", true, word).value_or("none"), c.fuzzy) << c.typed;
        EXPECT_EQ(AddSearchCondition("slc", false, word).value_or("none"), c.exact) << c.typed;
    }
}

TEST(SearchText, OnlyDotsAndBlanksGiveNoCondition) {
    EXPECT_EQ(TrimSearchWord(". . ."), "");
    EXPECT_FALSE(AddSearchCondition("slc", true, "").has_value());
    EXPECT_EQ(SearchQueryLines("", true), (std::vector<std::string>{"select * from slcb ", " order by slc"}));
}

TEST(SearchText, TheThreeQueryLines) {
    EXPECT_EQ(SearchQueryLines("ab", true),
              (std::vector<std::string>{"select * from slcb ", " where slc like '%ab%'", " order by slc"}));
    EXPECT_EQ(SearchQueryLines("ab", false),
              (std::vector<std::string>{"select * from slcb ", " where slc = 'ab'", " order by slc"}));
}

TEST(SearchText, BracketsInsideChineseCharactersAreLeftAlone) {
    // 誟 is D5 5B in GBK: its second byte is not a "[".
    std::string word = "\xD5\x5B[a]";
    // The trail byte 5B of the double-byte pair survives while the bare brackets become %, so
    // ReplaceLikeChars must step over GBK pairs rather than scan byte by byte.
    EXPECT_EQ(ReplaceLikeChars(word), "\xD5\x5B%a%");
    std::string chinese = GbkFromUtf8("中文");
    // The dot between the two Chinese words is removed without disturbing the double-byte
    // characters on either side.
    EXPECT_EQ(TrimSearchWord(chinese + "." + chinese), chinese + chinese);
}
