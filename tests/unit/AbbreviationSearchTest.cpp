// The search on the abbreviations answered from the load's sorted list must give what the SQL engine
// gives for the same text: the same rows, in the same order, with the same values and errors.

#include "StoreFixture.h"

#include "lookup/SearchText.h"
#include "store/DictConnection.h"
#include "store/DictQuery.h"
#include "store/FieldCipher.h"
#include "text/GbkText.h"

#include <gtest/gtest.h>

#include <random>

using namespace lexora;
using namespace lexora::store;
using lexora::testing::ConnectionTo;
using lexora::testing::Entry;
using lexora::testing::ScratchDir;

namespace {

struct Outcome {
    std::string error;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> names;
    bool fromList = false;
    bool operator==(const Outcome &o) const { return error == o.error && rows == o.rows && names == o.names; }
};

// Runs the lines; the engine is made to answer by a result limit (the list never answers then).
Outcome RunLines(DictConnection &c, const std::vector<std::string> &lines, bool engine) {
    DictQuery q(c);
    if (engine)
        q.SetResultLimit(std::size_t{1} << 40);
    q.SetSql(lines);
    Outcome out;
    try {
        q.Open();
    } catch (const StoreError &e) {
        out.error = e.what();
        return out;
    }
    out.fromList = q.ReadFromAbbreviations();
    out.names = q.FieldNames();
    // Read the rows out of order, as the result list and the cursor may.
    for (int r = q.RecordCount() - 1; r >= 0; --r) {
        std::vector<std::string> row;
        for (int col = 0; col < static_cast<int>(q.FieldNames().size()); ++col)
            row.push_back(q.Value(r, col));
        out.rows.insert(out.rows.begin(), row);
    }
    return out;
}

} // namespace

TEST(AbbreviationSearch, RecognisesOnlyTheSearchShape) {
    struct Case {
        const char *sql;
        const char *pattern; // nullptr: left to the engine
    } cases[] = {
        {"select * from slcb \r\n where slc like '%ab%'\r\n order by slc\r\n", "%ab%"},
        {"SELECT * FROM SLCB WHERE SLC LIKE 'a_[!b]' ORDER BY Slc;", "a_[!b]"},
        {"select*from slcb where slc like'%O''K%'order by slc ; ;", "%O'K%"},
        {"select * from slcb where slc like '' order by slc", ""},
        {"select * from slcb where slc like '%ab%'", nullptr},                   // no order
        {"select * from slcb where slc like '%ab%' order by slc desc", nullptr}, // another order
        {"select * from slcb where slc like '%ab%' order by slc, qc1", nullptr},
        {"select * from slcb where slc like '%ab%' escape '!' order by slc", nullptr},
        {"select * from slcb where slc = 'ab' order by slc", nullptr},
        {"select slc from slcb where slc like '%ab%' order by slc", nullptr},
        {"select * from slcbx where slc like '%ab%' order by slc", nullptr},
        {"select * from slcb where slc like '%ab%' or 1 order by slc", nullptr},
        {"select * from slcb where slc like '%ab%' order by slc -- note", nullptr},
        {"select * from slcb where slc like '%ab%' order by slc; select 1", nullptr},
        {"select * from slcb where slc like '%ab order by slc", nullptr},
        {"select * from slcb where slc like \"%ab%\" order by slc", nullptr},
        {"select * from slcb where qc1 like '%ab%' order by slc", nullptr},
        {"select * from slcb where slc like '%ab%' order by slc\v", nullptr},
    };
    for (const auto &c : cases) {
        auto got = DictQuery::AbbreviationSearchPattern(c.sql);
        if (c.pattern) {
            ASSERT_TRUE(got) << c.sql;
            EXPECT_EQ(*got, c.pattern) << c.sql;
        } else {
            EXPECT_FALSE(got) << c.sql << " gave " << got.value_or("");
        }
    }
}

// Random abbreviations (case pairs, digits, wildcard characters, accented and Chinese letters, quotes) and
// random patterns of every kind: the list and the engine agree on all of them.
TEST(AbbreviationSearch, SameRowsInTheSameOrderAsTheEngine) {
    const std::vector<std::string> pieces = {"a", "b", "c", "A", "B", "C", "x", "Z", "0",  "9",  "_",  "%",
                                             "[", "]", "'", "/", "-", " ", "é", "ü", "计", "算", "机", "網"};
    std::mt19937 r(20261212);
    std::vector<Entry> entries;
    for (int i = 0; i < 400; ++i) {
        std::string slc;
        for (std::size_t k = 0, n = 1 + r() % 6; k < n; ++k)
            slc += pieces[r() % pieces.size()];
        if (slc.find_first_not_of(' ') == std::string::npos)
            slc += "q";
        entries.push_back({slc, {"Name " + std::to_string(i), "名" + std::to_string(i), "领域"}});
        if (r() % 4 == 0) // the same letters in another case: rows that sort equal
            entries.push_back({text::AsciiLower(slc), {"Lower " + std::to_string(i), "小写", ""}});
    }
    ScratchDir dir;
    lexora::testing::WriteDictionary(dir / "slc.qrf", entries);
    DictConnection c(ConnectionTo(dir / "slc.qrf"));
    c.Open();

    const std::vector<std::string> atoms = {"a",     "B",      "c",     "x",   "0",   "é",      "ü",     "计",
                                            "算",    "網",     "'",     "/",   "%",   "%",      "%",     "_",
                                            "[abc]", "[!a-c]", "[a-z]", "[_]", "[%]", "[计算]", "[!计]", "["};
    int fromList = 0;
    for (int i = 0; i < 600; ++i) {
        std::string pattern;
        switch (i % 3) {
        case 0: // the window's shape: %word%
            pattern = "%" + atoms[r() % 12] + (r() % 2 ? atoms[r() % 12] : "") + "%";
            break;
        default:
            for (std::size_t k = 0, n = 1 + r() % 5; k < n; ++k)
                pattern += atoms[r() % atoms.size()];
        }
        const std::vector<std::string> lines = {
            "select * from slcb ", text::GbkFromUtf8(" where slc like " + lookup::QuotedSqlText(pattern)),
            " order by slc"};
        Outcome list = RunLines(c, lines, false);
        Outcome engine = RunLines(c, lines, true);
        ASSERT_FALSE(engine.fromList);
        ASSERT_TRUE(list == engine) << "pattern " << pattern << ": " << list.rows.size() << " rows / "
                                    << engine.rows.size() << " rows from the engine; errors '" << list.error
                                    << "' / '" << engine.error << "'";
        fromList += list.fromList;
    }
    EXPECT_GT(fromList, 500); // all but the patterns with an unclosed bracket
}

// A result read row by row keeps the load it came from when the file is read again meanwhile.
TEST(AbbreviationSearch, RowsComeFromTheLoadTheSearchRanOn) {
    ScratchDir dir;
    const auto file = dir / "slc.qrf";
    lexora::testing::WriteDictionary(file,
                                     {{"AB", {"Alberta", "艾伯塔省", "地理"}}, {"ABC", {"Old", "旧", ""}}});
    DictConnection c(ConnectionTo(file));
    c.Open();
    DictQuery q(c);
    q.SetSql(lookup::SearchQueryLines("ab", true));
    q.Open();
    ASSERT_TRUE(q.ReadFromAbbreviations());
    ASSERT_EQ(q.RecordCount(), 2);

    lexora::testing::WriteDictionary(dir / "next.qrf",
                                     {{"XY", {"New", "新", ""}}, {"ABC", {"Newer", "更新", ""}}});
    std::filesystem::rename(dir / "next.qrf", file);
    DictQuery other(c);
    other.SetSql({"select * from slcb order by slc"});
    other.Open(); // reads the file again
    ASSERT_EQ(other.RecordCount(), 2);
    EXPECT_EQ(other.Value(1, 0), "XY");

    q.Last();
    EXPECT_EQ(q.FieldAsString("slc"), "ABC");
    EXPECT_EQ(DecipherField(q.FieldAsString("qc1"), kDictionaryKey), "Old"); // the first file's row
}
