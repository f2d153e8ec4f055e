// The look-up the window and the dictionary tool share: what it reports, and in which order a window
// following it sees the steps.

#include "StoreFixture.h"

#include "lookup/LookUp.h"
#include "store/DictConnection.h"
#include "store/DictQuery.h"
#include "text/GbkText.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lexora {
namespace {

using testing::Entry;

// Each test gets a three-entry dictionary in a scratch directory, an open connection to it, and a
// query over that connection. PC has two senses; USA and USAF have one each.
class LookUp : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::WriteDictionary(
            dir / "slc.qrf",
            {
                {"USA", {"United States of America", "美国", "政治"}},
                {"USAF", {"United States Air Force", "美国空军", "军事"}},
                {"PC",
                 {"Personal Computer", "个人计算机", "计算机", "Politically Correct", "政治正确", "政治"}},
            });
        connection = std::make_unique<store::DictConnection>(testing::ConnectionTo(dir / "slc.qrf"));
        connection->Open();
        // The query is bound to the connection, so the connection must exist and be open first.
        query = std::make_unique<store::DictQuery>(*connection);
    }
    // Declared first, so it is destroyed last and the file outlives the query and connection;
    // those two are destroyed query first.
    testing::ScratchDir dir;
    std::unique_ptr<store::DictConnection> connection;
    std::unique_ptr<store::DictQuery> query;
};

TEST_F(LookUp, WhatTheStripShows) {
    struct Case {
        const char *name, *typed;
        bool fuzzy;
        bool searched;
        int records;
        bool listVisible;
        const char *current, *caption;
        int height;
        long textRows; // rows with text (the list also holds empty rows)
    };
    // Heights are taken from the results: 48 when nothing is shown, 110 for an exact single match
    // with one sense, and 317 when the list shows or a record has two senses. Exact mode finds USA
    // from "u.s.a". Fuzzy "USA" finds both USA and USAF but makes the equal one current.
    const Case cases[] = {
        {"nothing typed", "", true, false, 0, false, "", "Lexora——请输入查找的缩略词", 48, 0},
        {"not found", "QQQ", true, true, 0, false, "", "Lexora——对不起，没有找到相关解释", 48, 0},
        {"exact, one match", "u.s.a", false, true, 1, false, "USA", "Lexora——查找完毕", 110, 2},
        {"fuzzy, several: the equal one", "USA", true, true, 2, true, "USA",
         "Lexora——查找完毕，共有记录 2 条", 317, 2},
        {"fuzzy, one match, two senses", "PC", true, true, 1, false, "PC", "Lexora——查找完毕", 317, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The look-up takes and returns GBK text, so the input is converted to GBK and the shown
        // strings are converted back to UTF-8 for comparison.
        const lookup::ShownLookup shown = lookup::LookUpAsShown(*query, text::GbkFromUtf8(c.typed), c.fuzzy);
        EXPECT_EQ(shown.searched, c.searched);
        EXPECT_EQ(shown.records, c.records);
        EXPECT_EQ(shown.listVisible, c.listVisible);
        EXPECT_EQ(text::Utf8FromGbk(shown.record.current), c.current);
        EXPECT_EQ(text::Utf8FromGbk(shown.record.caption), c.caption);
        EXPECT_EQ(shown.record.height, c.height);
        EXPECT_EQ(std::count_if(shown.record.rows.begin(), shown.record.rows.end(),
                                [](const lookup::ExplanationRow &r) { return !r.text.empty(); }),
                  c.textRows);
    }
}

// Records the callbacks in the order they fire: the query opening, then cursor placement with
// whether the list shows, then each explanation row. For USA, the Chinese row carries its category
// in full-width parentheses.
TEST_F(LookUp, AWindowSeesTheStepsInOrder) {
    std::vector<std::string> seen;
    lookup::LookupSteps steps;
    steps.queryOpened = [&](bool opened) { seen.push_back(opened ? "opened" : "failed"); };
    steps.cursorPlaced = [&](bool list) { seen.push_back(list ? "placed, list" : "placed"); };
    std::size_t rowsAdded = 0;
    steps.rowAdded = [&](const lookup::ExplanationRow &row) {
        ++rowsAdded;
        // Every row is counted but only rows with text are recorded, so seen stays short while
        // rowsAdded can still be checked against the full row list.
        if (!row.text.empty())
            seen.push_back(text::Utf8FromGbk(row.text));
    };
    const lookup::ShownLookup shown = lookup::LookUpAsShown(*query, "USA", true, steps);
    EXPECT_EQ(seen, (std::vector<std::string>{"opened", "placed, list", "United States of America",
                                              "美国（政治）"}));
    EXPECT_EQ(shown.record.rows.size(), rowsAdded); // every row the window was given is in the result
    ASSERT_FALSE(shown.record.rows.empty());
    EXPECT_EQ(shown.record.rows[0].picture, 1);

    seen.clear();
    // A miss opens the query but places no cursor and adds no rows.
    lookup::LookUpAsShown(*query, "QQQ", true, steps);
    EXPECT_EQ(seen, (std::vector<std::string>{"opened"}));
}

// With a ReverseLookup passed, text that matches no abbreviation is searched by meaning. This
// works both for Chinese explanations and for English name words in any order and case. A match by
// letters, or a missing ReverseLookup, keeps the plain search.
TEST_F(LookUp, ByMeaningOnlyWhereNoAbbreviationMatches) {
    lookup::ReverseLookup reverse(*connection);
    std::vector<std::string> seen;
    lookup::LookupSteps steps;
    steps.queryOpened = [&](bool opened) { seen.push_back(opened ? "opened" : "failed"); };
    steps.cursorPlaced = [&](bool list) { seen.push_back(list ? "placed, list" : "placed"); };
    for (bool fuzzy : {true, false}) {
        SCOPED_TRACE(fuzzy ? "fuzzy" : "exact");
        // Both texts match USA and USAF: 美国 is in both explanations, and "united" and "states" are
        // in both full names.
        for (const char *typed : {"美国", "states UNITED"}) {
            seen.clear();
            const lookup::ShownLookup shown =
                lookup::LookUpAsShown(*query, text::GbkFromUtf8(typed), fuzzy, steps, &reverse);
            EXPECT_TRUE(shown.byMeaning) << typed;
            EXPECT_EQ(shown.records, 2) << typed;
            EXPECT_TRUE(shown.listVisible) << typed;
            EXPECT_EQ(shown.record.current, "USA") << typed; // the first in the abbreviations' order
            EXPECT_EQ(text::Utf8FromGbk(shown.record.caption), "Lexora——按释义查找完毕，共有记录 2 条")
                << typed;
            EXPECT_EQ(shown.record.height, 317) << typed;
            // A search by meaning places the cursor with the list but sends no explanation rows.
            EXPECT_EQ(seen, (std::vector<std::string>{"opened", "placed, list"})) << typed;
        }
        // One record found by meaning still shows the list: the reader asked for its letters.
        EXPECT_EQ(lookup::LookUpAsShown(*query, "air force", fuzzy, {}, &reverse).listVisible, true);
    }
    // Found by its letters: as before, no search by meaning.
    lookup::ShownLookup shown = lookup::LookUpAsShown(*query, "usa", true, {}, &reverse);
    EXPECT_FALSE(shown.byMeaning);
    EXPECT_EQ(text::Utf8FromGbk(shown.record.caption), "Lexora——查找完毕，共有记录 2 条");
    // Exact "usaf" is a single match by letters, so the list stays hidden and no search by meaning
    // happens.
    shown = lookup::LookUpAsShown(*query, "usaf", false, {}, &reverse);
    EXPECT_FALSE(shown.byMeaning);
    EXPECT_FALSE(shown.listVisible);
    // Nothing either way, and no lookup by meaning without its index.
    EXPECT_EQ(lookup::LookUpAsShown(*query, "mars rover", true, {}, &reverse).records, 0);
    // Without the reverse argument, 美国 is tried only as an abbreviation and finds nothing.
    EXPECT_EQ(lookup::LookUpAsShown(*query, text::GbkFromUtf8("美国"), true).records, 0);
}

} // namespace
} // namespace lexora
