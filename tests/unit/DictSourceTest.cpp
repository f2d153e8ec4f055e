/*
 * Checks that source lines are parsed into entries of an abbreviation plus up to nine senses, that
 * bad lines are rejected with their line number, that entries become the enciphered GBK table, and
 * that entries are written back as tab-separated lines.
 */
#include "store/DictSource.h"
#include "store/FieldCipher.h"
#include "text/GbkText.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace lexora::store;

namespace {
// Returns the SourceError text, or "no error" when parsing succeeds; any other exception type
// fails the test.
std::string ErrorOf(const std::string &source) {
    std::istringstream in(source);
    try {
        ParseSource(in);
    } catch (const SourceError &e) {
        return e.what();
    }
    return "no error";
}
} // namespace

TEST(DictSource, ParsesEntriesAndSkipsBlankLines) {
    std::istringstream in(
        "\xEF\xBB\xBFPC\tPersonal Computer\t个人计算机\t计算机\tPolitically Correct\t政治正确\t政治\r\n"
        "\n"
        "eg\t\t例如\n");
    auto entries = ParseSource(in);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].slc, "PC");
    EXPECT_EQ(entries[0].senses[1][1], "政治正确");
    EXPECT_EQ(entries[0].senses[1][2], "政治");
    EXPECT_EQ(entries[1].line, 3);
    EXPECT_EQ(entries[1].senses[0][0], "");
    EXPECT_EQ(entries[1].senses[0][1], "例如");
}

TEST(DictSource, BadLinesNameTheirNumber) {
    // "X" plus 28 tab-separated cells gives 29 cells, one more than the 28 allowed (1 abbreviation
    // + 9 senses × 3 parts).
    std::string tooMany = "X";
    for (int i = 0; i < 28; ++i)
        tooMany += "\tv";
    EXPECT_EQ(ErrorOf("ok\ta\tb\tc\n" + tooMany + "\n"),
              "line 2: 29 cells; an entry has at most 28 (the abbreviation and nine senses)");
    EXPECT_EQ(ErrorOf("a\tb\x01\n"), "line 1: cell 2 holds a control character");
    EXPECT_EQ(ErrorOf("ok\n\nemoji\t\xF0\x9F\x98\x80\n"),
              "line 3: cell 2 holds text that GBK cannot hold: \xF0\x9F\x98\x80");
    EXPECT_EQ(ErrorOf("\tfull\n"), "line 1: the abbreviation is empty");
    EXPECT_EQ(ErrorOf(std::string(256, 'A') + "\n"),
              "line 1: the abbreviation is longer than 255 characters");
}

// Column order follows from the indices: sense i's three parts sit at 1+i (qc), 10+i (zw) and 19+i
// (lb). An empty part, like qc2 here, is stored as no value rather than an empty string.
TEST(DictSource, TableHoldsEncipheredGbkInColumnOrder) {
    std::istringstream in("PC\tPersonal Computer\t个人计算机\t计算机\n");
    auto table = BuildDictionaryTable(ParseSource(in));
    ASSERT_EQ(table.columns.size(), 28u);
    EXPECT_EQ(table.name, "slcb");
    EXPECT_EQ(table.columns[0].name, "slc");
    EXPECT_EQ(table.columns[1].name, "qc1");
    EXPECT_EQ(table.columns[10].name, "zw1");
    EXPECT_EQ(table.columns[19].name, "lb1");
    const auto &row = table.rows.at(0);
    EXPECT_EQ(*row[0], "PC");
    EXPECT_EQ(DecipherField(*row[1], kDictionaryKey), "Personal Computer");
    EXPECT_EQ(DecipherField(*row[10], kDictionaryKey), lexora::text::GbkFromUtf8("个人计算机"));
    EXPECT_EQ(DecipherField(*row[19], kDictionaryKey), lexora::text::GbkFromUtf8("计算机"));
    EXPECT_FALSE(row[2].has_value());
}

// Only trailing empty cells are dropped; empty cells between filled ones keep their tabs so later
// cells stay in their columns.
TEST(DictSource, FormatDropsTrailingEmptyCells) {
    EXPECT_EQ(FormatSourceLine({"PC", "a", "", "c", "", "", ""}), "PC\ta\t\tc");
    EXPECT_EQ(FormatSourceLine({"PC", "", ""}), "PC");
}
