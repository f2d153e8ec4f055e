#include "lookup/CaptureMatch.h"
#include "text/GbkText.h"

#include <gtest/gtest.h>

#include <set>

using namespace lexora::lookup;
using lexora::text::GbkFromUtf8;

TEST(CaptureMatch, OnlyTheAbbreviationItselfExplainsAWord) {
    struct Case {
        std::string abbreviation, word;
        bool explains;
    } cases[] = {
        {"AND", "and", true},
        {"ANDA", "and", false}, // contains it: no explanation of "and"
        {"NSAID", "said", false},
        {"OKR", "OK", false},
        {"CNY", "N.Y.", false},
        {"NY", "N.Y.", true}, // dots aside, as the search cleans
        {"U.S.A.", "usa", true},
        {"mA", "MA", true}, // letter case aside
        {"TCP/IP", "tcp/ip", true},
        {"", "", true},
        // The second byte of a double-byte character is not a letter to fold.
        {"A\x81\x61", "A\x81\x41", false},
        {"A\x81\x61", "a\x81\x61", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AbbreviationIsWord(c.abbreviation, c.word), c.explains)
            << c.abbreviation << " / " << c.word;
}

TEST(CaptureMatch, PluralAndPossessiveEndings) {
    struct Case {
        std::string word;
        const char *stem; // null: no ending to drop
    } cases[] = {
        {"CPUs", "CPU"},
        {"URLs", "URL"},
        {"CEO's", "CEO"},
        {"CEO\xA1\xAFs", "CEO"}, // the typographic apostrophe, GBK A1AF
        {"CEO'S", "CEO"},
        {"CEO's.", "CEO"}, // the search's cleaning first
        {"C.P.U.s", "CPU"},
        {"PhDs", "PhD"},
        {"BS", nullptr}, // a capital S belongs to the abbreviation
        {"SOS", nullptr},
        {"CPUS", nullptr},
        {"its", nullptr}, // plain words, not plurals of abbreviations
        {"it's", nullptr},
        {"Its", nullptr},
        {"does", nullptr},
        {"s", nullptr},
        {"'s", nullptr},
        {"", nullptr},
        // 0x73 ("s") and 0x27-free endings inside double-byte characters are no endings.
        {"AB\x81\x73", nullptr},
        {"AB\xA1\xAF", nullptr},
    };
    for (const auto &c : cases) {
        auto stem = WordWithoutPluralEnding(c.word);
        if (c.stem)
            EXPECT_EQ(stem.value_or("none"), c.stem) << c.word;
        else
            EXPECT_FALSE(stem.has_value()) << c.word << " -> " << *stem;
    }
}

TEST(CaptureMatch, TheFormLookedUpForACapturedWord) {
    // Records, compared as the exact search compares (case aside).
    const std::set<std::string> records{"CPU", "URL", "CEO", "PC", "PCS", "BS", "B", "SO", "SOS"};
    std::vector<std::string> asked;
    auto hasRecord = [&](std::string_view word) {
        asked.emplace_back(word);
        return records.count(AbbreviationKey(word)) > 0;
    };
    struct Case {
        std::string captured, form;
    } cases[] = {
        {"CPUs", "CPU"}, {"URLs", "URL"},  {"CEO's", "CEO"}, {"CEO\xA1\xAFs", "CEO"},
        {"PCs", "PCs"},                    // PCS is a record of its own: never taken for the plural of PC
        {"BS", "BS"},                      // ends in s by itself
        {"SOS", "SOS"},  {"GPUs", "GPUs"}, // neither form has a record: the word as captured
        {"CPU", "CPU"},  {"and", "and"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CaptureSearchForm(c.captured, hasRecord), c.form) << c.captured;
    // Only words with an ending cost a look-up: the word first, then its stem.
    asked.clear();
    CaptureSearchForm("and", hasRecord);
    CaptureSearchForm("BS", hasRecord);
    EXPECT_TRUE(asked.empty());
    CaptureSearchForm("CPUs", hasRecord);
    EXPECT_EQ(asked, (std::vector<std::string>{"CPUs", "CPU"}));
}

TEST(CaptureMatch, TheFloatingWindowExplainsOnlyByTheWordItself) {
    const std::vector<std::string> rows{"Abbreviated New Drug Application",
                                        GbkFromUtf8("简化新药申请（医学）")};
    const std::string notFound = GbkFromUtf8(" 对不起，没有找到相关解释。");
    // A containing match: heading and the not-found line, nothing of ANDA.
    EXPECT_EQ(CapturePopupLines("and", "and", true, "ANDA", rows),
              (std::vector<std::string>{GbkFromUtf8("【 and 】"), notFound}));
    EXPECT_EQ(CapturePopupLines("and", "and", false, "", {}),
              (std::vector<std::string>{GbkFromUtf8("【 and 】"), notFound}));
    // The record itself; the heading keeps the word as captured.
    const std::vector<std::string> cpu{"Central Processing Unit", GbkFromUtf8("中央处理器（计算机）")};
    EXPECT_EQ(CapturePopupLines("CPUs", "CPU", true, "CPU", cpu),
              (std::vector<std::string>{GbkFromUtf8("【 CPUs 】"), GbkFromUtf8(" ① Central Processing Unit"),
                                        GbkFromUtf8("      中央处理器（计算机）")}));
    EXPECT_EQ(CapturePopupLines("N.Y.", "N.Y.", true, "NY", {"New York"}).size(), 2u);
}
