/*
 * Checks JetLike, the LIKE matcher, on pairs of text and pattern. The cases cover % and _
 * wildcards, case-insensitive matching that includes non-ASCII letters, bracket classes with
 * ranges and ! negation, and brackets that match a literal % or _. A multibyte character counts as
 * one. An unclosed bracket must throw LikePatternError with a fixed message, and malformed UTF-8
 * in the text must match only as U+FFFD.
 */
#include "store/JetLike.h"

#include <gtest/gtest.h>

using lexora::store::JetLike;
using lexora::store::LikePatternError;

TEST(JetLike, Patterns) {
    struct Case {
        const char *text, *pattern;
        bool match;
    } cases[] = {
        {"ab", "%ab%", true},       {"xABy", "%ab%", true}, // without regard to case
        {"a b", "%ab%", false},     {"", "%%", true},
        {"anything", "%", true},    {"abc", "abc", true},
        {"abcd", "abc", false},     {"abc", "a_c", true},
        {"ac", "a_c", false},       {"TCP/IP", "%p/i%", true},
        {"R&D", "r&d", true},       {"x", "%%x%%", true}, // what the search makes of "[x]"
        {"b", "[abc]", true},       {"d", "[abc]", false},
        {"m", "[a-z]", true},       {"M", "[a-z]", true},
        {"5", "[a-z]", false},      {"5", "[!a-z]", true},
        {"a", "[!a-z]", false},     {"50%", "%[%]", true},
        {"50", "%[%]", false},      {"a_b", "a[_]b", true},
        {"axb", "a[_]b", false},    {"計算機", "%算%", true},
        {"ÉCOLE", "%école%", true}, {"aaab", "%a%b", true},
        {"aaa", "%a%b", false},     {"mississippi", "%iss%ipp%", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JetLike(c.text, c.pattern), c.match) << c.text << " like " << c.pattern;
}

TEST(JetLike, UnclosedBracketIsAnError) {
    EXPECT_THROW(JetLike("abc", "%[ab%"), LikePatternError);
    try {
        JetLike("abc", "[");
        // Reached only if no exception was thrown.
        FAIL();
    } catch (const LikePatternError &e) {
        EXPECT_STREQ(e.what(), "Invalid pattern string.");
    }
}

// Malformed UTF-8 matches as U+FFFD: a stray byte is not taken for the Latin-1 letter of its value.
TEST(JetLike, MalformedTextIsNotTakenForALatinLetter) {
    EXPECT_FALSE(lexora::store::JetLike("caf\xE9", "caf\xC3\xA9"));
    EXPECT_FALSE(lexora::store::JetLike("\xC0\xAF", "/"));
    // The stray 0xE9 byte still counts as one character, so _ matches it.
    EXPECT_TRUE(lexora::store::JetLike("caf\xE9", "caf_"));
}
