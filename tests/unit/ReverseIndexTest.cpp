/*
 * Tests the search by meaning. ParseReverseQuery turns typed GBK text into a kind (Chinese
 * explanation, English full name, or none) plus lowercased terms. ReverseIndex matches those terms
 * against each entry's senses and returns row ids in entry order. ReverseLookup builds such an
 * index from an open dictionary only when a query first asks for a meaning, and sees new rows
 * after the file is replaced. A row whose value cannot be deciphered does not stop the others from
 * being found; OpenRowsQuery then loads the found rows into a DictQuery.
 */
#include "StoreFixture.h"

#include "lookup/ReverseIndex.h"
#include "lookup/ReverseLookup.h"
#include "store/DictConnection.h"
#include "store/DictQuery.h"
#include "store/FieldCipher.h"
#include "text/GbkText.h"

#include <gtest/gtest.h>

using namespace lexora;
using namespace lexora::lookup;
using lexora::text::GbkFromUtf8;
using Kind = ReverseQuery::Kind;

namespace {

// Converts each UTF-8 literal to GBK, the encoding the parser and index take.
std::vector<std::string> Gbk(std::initializer_list<const char *> utf8) {
    std::vector<std::string> out;
    for (const char *s : utf8)
        out.push_back(GbkFromUtf8(s));
    return out;
}

} // namespace

// Text with a Chinese character becomes an Explanation query even as a single term, with Latin
// letters lowercased (X射线 gives x射线). English text needs at least two terms to become a FullName
// query. Blanks, quotes and wildcards only split terms.
TEST(ReverseIndex, WhatATypedTextAsksFor) {
    struct Case {
        const char *typed;
        Kind kind;
        std::vector<std::string> terms;
    } cases[] = {
        {"世界卫生组织", Kind::Explanation, Gbk({"世界卫生组织"})},
        {" 世界  组织 ", Kind::Explanation, Gbk({"世界", "组织"})},
        {"X射线", Kind::Explanation, Gbk({"x射线"})},
        // Quotes and wildcards separate terms as blanks do: no phrase, no pattern.
        {"“世界卫生组织”", Kind::Explanation, Gbk({"世界卫生组织"})},
        {"\"世界卫生组织\"", Kind::Explanation, Gbk({"世界卫生组织"})},
        {"世界%组织", Kind::Explanation, Gbk({"世界", "组织"})},
        {"世界_组织*", Kind::Explanation, Gbk({"世界", "组织"})},
        {"world health", Kind::FullName, Gbk({"world", "health"})},
        {"World  HEALTH\tOrganization", Kind::FullName, Gbk({"world", "health", "organization"})},
        {"\"world health\"", Kind::FullName, Gbk({"world", "health"})},
        {"wor% health", Kind::FullName, Gbk({"wor", "health"})},
        {"' or 1=1 --", Kind::FullName, Gbk({"or", "1", "1"})},
        // One word is taken for a mistyped abbreviation, not a meaning.
        {"health", Kind::None, {}},
        {"a.b.c", Kind::None, {}},
        {"world-health", Kind::None, {}},
        {"% _", Kind::None, {}},
        {"％ ％", Kind::None, {}}, // full-width symbols are no Chinese
        {"", Kind::None, {}},
    };
    for (const auto &c : cases) {
        ReverseQuery q = ParseReverseQuery(GbkFromUtf8(c.typed));
        EXPECT_EQ(q.kind, c.kind) << c.typed;
        EXPECT_EQ(q.terms, c.terms) << c.typed;
    }
}

// Each entry is a row id, English names per sense and Chinese explanations per sense. English
// terms must all be whole words of one sense's name, in any order. Chinese terms must all occur as
// characters in one sense's explanation. Row 14 matches through its second sense, since its first
// is blank.
TEST(ReverseIndex, MatchesListedInEntryOrder) {
    std::vector<ReverseEntry> entries = {
        {10, {"Ministry of Health"}, Gbk({"卫生部"})},
        {11, {"World Bank"}, Gbk({"世界银行"})},
        {12, {"World Health Organization"}, Gbk({"世界卫生组织"})},
        // The words are in different senses: no match for "world health".
        {13, {"World Cup", "Health Check"}, Gbk({"世界杯", "体检"})},
        {14, {"", "Organization for World Health"}, Gbk({"", "中文"})},
        {15, {"X-ray"}, Gbk({"X射线"})},
    };
    ReverseIndex index(entries);
    EXPECT_EQ(index.EntryCount(), 6u);
    struct Case {
        const char *typed;
        std::vector<std::int64_t> rows;
    } cases[] = {
        {"world health", {12, 14}},
        {"HEALTH world", {12, 14}},
        {"health organization world", {12, 14}},
        {"\"world health\"", {12, 14}},
        {"world% health", {12, 14}},
        {"wor% health", {}}, // no wildcard: "wor" is no word of a name
        {"world healt", {}}, // whole words
        {"world cup", {13}},
        {"x ray", {15}},
        {"世界", {11, 12, 13}},
        {"卫生", {10, 12}},
        {"组织 世界", {12}},
        {"世界%组织", {12}},
        {"“世界卫生组织”", {12}},
        {"世界 体检", {}}, // one explanation must hold every term
        {"x射线", {15}},
        {"形", {}}, // D0CE inside 中文 (D6D0 CEC4) is no character of it
        {"月球", {}},
        {"health", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(index.Search(ParseReverseQuery(GbkFromUtf8(c.typed))), c.rows) << c.typed;
}

TEST(ReverseIndex, TheStoreIsIndexedOnFirstUseAndAgainWhenTheFileChanges) {
    lexora::testing::ScratchDir dir;
    const auto file = dir / "slc.qrf";
    lexora::testing::WriteDictionary(file, {
                                               {"WHO", {"World Health Organization", "世界卫生组织", "医学"}},
                                               {"MOH", {"Ministry of Health", "卫生部", "政治"}},
                                               {"AB", {"Alberta", "艾伯塔省", "地理"}},
                                           });
    store::DictConnection connection(lexora::testing::ConnectionTo(file));
    connection.Open();
    ReverseLookup reverse(connection);
    EXPECT_TRUE(reverse.FindRows(GbkFromUtf8("who")).empty());
    EXPECT_FALSE(reverse.Built()); // a text that asks for no meaning builds nothing
    auto rows = reverse.FindRows(GbkFromUtf8("卫生"));
    EXPECT_TRUE(reverse.Built());
    store::DictQuery query(connection);
    // OpenRowsQuery loads the given rows and returns their count. MOH comes before WHO although
    // WHO was written first, because the rows are ordered by abbreviation.
    ASSERT_EQ(OpenRowsQuery(query, rows), 2);
    EXPECT_EQ(query.Value(0, query.FieldIndex("slc")), "MOH"); // in the abbreviations' order
    EXPECT_EQ(query.Value(1, query.FieldIndex("slc")), "WHO");
    query.Close();
    ASSERT_EQ(OpenRowsQuery(query, reverse.FindRows(GbkFromUtf8("health world"))), 1);
    EXPECT_EQ(query.FieldAsString("slc"), "WHO");
    // An empty row list opens no rows.
    EXPECT_EQ(OpenRowsQuery(query, {}), 0);

    // The file is replaced: the next search reads the new rows.
    lexora::testing::WriteDictionary(file, {{"WB", {"World Bank", "世界银行", "金融"}}});
    // The same ReverseLookup now finds WB, so the rows indexed before the file changed are no
    // longer used.
    ASSERT_EQ(OpenRowsQuery(query, reverse.FindRows(GbkFromUtf8("世界"))), 1);
    EXPECT_EQ(query.FieldAsString("slc"), "WB");
}

// Row BAD holds a full-name cell that is not hex, which the index cannot decipher; WHO must still
// be found both by its Chinese explanation and by its English name.
TEST(ReverseIndex, ADamagedValueLeavesTheRestSearchable) {
    lexora::testing::ScratchDir dir;
    const auto file = dir / "slc.qrf";
    auto row = [](const std::string &slc, const std::string &qc1, const std::string &zw1) {
        // Of the 28 cells, only 0, 1 and 10 take values; the rest stay empty.
        std::vector<jet4::Cell> cells(28);
        cells[0] = slc;
        cells[1] = qc1;
        cells[10] = zw1;
        return cells;
    };
    // WHO's cells are enciphered with the dictionary key as stored values are, while BAD's are
    // written as plain text.
    const std::string who =
        store::EncipherFieldWithSeed(GbkFromUtf8("世界卫生组织"), store::kDictionaryKey, 7);
    const std::string name =
        store::EncipherFieldWithSeed("World Health Organization", store::kDictionaryKey, 9);
    lexora::testing::WriteRawDictionary(file, {row("BAD", "ZZ-not-hex", "1"), row("WHO", name, who)},
                                        store::DictionaryPassword());
    store::DictConnection connection(lexora::testing::ConnectionTo(file));
    connection.Open();
    ReverseLookup reverse(connection);
    store::DictQuery query(connection);
    ASSERT_EQ(OpenRowsQuery(query, reverse.FindRows(GbkFromUtf8("世界卫生组织"))), 1);
    EXPECT_EQ(query.FieldAsString("slc"), "WHO");
    // ASCII text is the same in GBK, so no conversion is needed; only WHO matches.
    ASSERT_EQ(OpenRowsQuery(query, reverse.FindRows("world health")), 1);
}
