/*
 * Checks how BuildExplanationRows turns a record's enciphered GBK columns (qcN, zwN, lbN) into
 * display rows, each with a picture number. It also checks that EntryWindowHeight grows with the
 * count the builder returns, and covers the caption texts and FitColumnWidth. Record enciphers
 * plain UTF-8 texts the way the store keeps them. Show hands them to the builder through a column
 * lookup and collects every emitted row back as UTF-8, in order.
 */
#include "lookup/EntryDisplay.h"
#include "store/FieldCipher.h"
#include "text/GbkText.h"

#include <gtest/gtest.h>

#include <map>

using namespace lexora::lookup;
using lexora::store::ConvertError;
using lexora::store::EncipherField;
using lexora::store::kDictionaryKey;
using lexora::text::GbkFromUtf8;
using lexora::text::Utf8FromGbk;

namespace {

// A record given by its plain UTF-8 texts; absent columns are empty.
struct Record {
    // Column name to enciphered value; a column missing from the map reads as an empty string in
    // Show.
    std::map<std::string, std::string> stored;
    Record(std::initializer_list<std::pair<const char *, const char *>> plain) {
        // Texts go UTF-8 to GBK before enciphering with kDictionaryKey, so the builder deciphers
        // what the dictionary itself would hold.
        for (const auto &[column, text] : plain)
            stored[column] = EncipherField(GbkFromUtf8(text), kDictionaryKey);
    }
};

// rows keeps every row the builder emits, in order; extra is its return value and is what
// EntryWindowHeight takes.
struct Shown {
    std::vector<std::pair<std::string, int>> rows; // UTF-8 text, picture
    int extra = 0;
};

Shown Show(const Record &r) {
    Shown s;
    // The first callback supplies a column's stored value, and the second receives each row as
    // soon as it is built.
    s.extra = BuildExplanationRows(
        [&](const std::string &c) {
            auto it = r.stored.find(c);
            // An absent column is given as an empty string, just like a column stored empty.
            return it == r.stored.end() ? std::string() : it->second;
        },
        [&](const ExplanationRow &row) { s.rows.emplace_back(Utf8FromGbk(row.text), row.picture); });
    return s;
}

} // namespace

TEST(EntryDisplay, OneFullSense) {
    Shown s = Show({{"qc1", "Personal Computer"}, {"zw1", "个人计算机"}, {"lb1", "计算机"}});
    // A single sense still yields ten rows: the two filled ones, then eight blank rows with
    // picture 0.
    ASSERT_EQ(s.rows.size(), 10u);
    EXPECT_EQ(s.rows[0], std::make_pair(std::string("Personal Computer"), 1));
    // The lb1 text is appended to the zw1 text inside full-width parentheses, and the row has
    // picture 0.
    EXPECT_EQ(s.rows[1], std::make_pair(std::string("个人计算机（计算机）"), 0));
    for (std::size_t i = 2; i < 10; ++i)
        EXPECT_EQ(s.rows[i], std::make_pair(std::string(), 0));
    EXPECT_EQ(s.extra, 0);
    // With the first argument false and extra 0 the window is 110 pixels, well under the 317
    // passed.
    EXPECT_EQ(EntryWindowHeight(false, s.extra, 317), 110);
}

// A missing qc1 becomes its own placeholder and row 0 keeps picture 1. A missing zw1 or lb1 gets
// its own placeholder, and the parentheses appear only around an lb1 that is present.
TEST(EntryDisplay, Placeholders) {
    struct Case {
        Record record;
        const char *row0, *row1;
    } cases[] = {
        {{{"zw1", "美国"}, {"lb1", "政治"}}, "<未找到该英文全称>", "美国（政治）"},
        {{{"qc1", "X"}}, "X", "<未找到该中文解释><未找到该应用类别>"},
        {{{"qc1", "X"}, {"zw1", "解释"}}, "X", "解释<未找到该应用类别>"},
        {{{"qc1", "X"}, {"lb1", "计算机"}}, "X", "<未找到该中文解释>（计算机）"},
    };
    for (const auto &c : cases) {
        Shown s = Show(c.record);
        EXPECT_EQ(s.rows[0].first, c.row0);
        EXPECT_EQ(s.rows[0].second, 1);
        EXPECT_EQ(s.rows[1].first, c.row1);
    }
}

TEST(EntryDisplay, LaterSensesAndRowPositions) {
    // Sense 2 without a full name (only blanks), sense 3 complete: 11 rows, E = 2, 230 pixels.
    Shown s = Show({{"qc1", "One"},
                    {"zw1", "一"},
                    {"lb1", "数学"},
                    {"qc2", "   "},
                    {"lb2", "物理"},
                    {"qc3", "Three"},
                    {"zw3", "三"}});
    ASSERT_EQ(s.rows.size(), 11u);
    // qc2 of only blanks counts as absent, so sense 2 takes a single row with no placeholder.
    // Sense 3 follows at row 3 with picture 3, and its missing lb3 leaves row 4 as plain 三.
    EXPECT_EQ(s.rows[2], std::make_pair(std::string("（物理）"), 0)); // sense 2: no explanation, a field
    EXPECT_EQ(s.rows[3], std::make_pair(std::string("Three"), 3));
    EXPECT_EQ(s.rows[4], std::make_pair(std::string("三"), 0));
    // Heights: extra 0 gives 110 and extra 2 gives 230, while passing true gives 317 regardless.
    EXPECT_EQ(s.extra, 2);
    EXPECT_EQ(EntryWindowHeight(false, s.extra, 317), 230);
    EXPECT_EQ(EntryWindowHeight(true, s.extra, 317), 317);
}

TEST(EntryDisplay, AllNineSensesAndHeights) {
    Record r{};
    for (int n = 1; n <= 9; ++n) {
        std::string q = "qc" + std::to_string(n), z = "zw" + std::to_string(n);
        // ASCII names need no GBK conversion before enciphering.
        r.stored[q] = EncipherField("Name " + std::to_string(n), kDictionaryKey);
        r.stored[z] = EncipherField(GbkFromUtf8("解释"), kDictionaryKey);
    }
    Shown s = Show(r);
    // Nine complete senses give two rows each, 18 in all. Sense 9's name sits at row 16 with
    // picture 9, and extra counts the eight senses after the first.
    EXPECT_EQ(s.rows.size(), 18u);
    EXPECT_EQ(s.rows[16], std::make_pair(std::string("Name 9"), 9));
    EXPECT_EQ(s.extra, 8);
    struct {
        int extra, height;
    } heights[] = {{0, 110}, {1, 170}, {2, 230}, {3, 317}, {8, 317}};
    for (auto h : heights)
        EXPECT_EQ(EntryWindowHeight(false, h.extra, 317), h.height) << h.extra;
}

TEST(EntryDisplay, UntrimmedTextsAndDecipherErrorsKeepEarlierRows) {
    Shown s = Show({{"qc1", "  Leading blanks"}, {"zw1", "解释"}});
    // Leading blanks are kept as they are, unlike the all-blank qc2 above, which counted as
    // absent.
    EXPECT_EQ(s.rows[0].first, "  Leading blanks");
    Record bad{{"qc1", "Good"}};
    // "ZZ" is not hex, so deciphering zw1 throws ConvertError.
    bad.stored["zw1"] = "ZZ";
    std::vector<ExplanationRow> added;
    EXPECT_THROW(
        BuildExplanationRows([&](const std::string &c) { return bad.stored.count(c) ? bad.stored[c] : ""; },
                             [&](const ExplanationRow &row) { added.push_back(row); }),
        ConvertError);
    // Row 0 reached the sink before the throw, since rows are handed out one by one as they are
    // built.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].text, "Good");
}

TEST(EntryDisplay, Captions) {
    // The record count appears only when the first argument is true.
    EXPECT_EQ(Utf8FromGbk(ResultCaption(true, 12)), "Lexora——查找完毕，共有记录 12 条");
    EXPECT_EQ(Utf8FromGbk(ResultCaption(false, 12)), "Lexora——查找完毕");
    EXPECT_EQ(Utf8FromGbk(EmptyInputCaption()), "Lexora——请输入查找的缩略词");
    EXPECT_EQ(Utf8FromGbk(NotFoundCaption()), "Lexora——对不起，没有找到相关解释");
}

TEST(EntryDisplay, ColumnFit) {
    auto rowsOf = [](std::vector<std::string> texts) {
        std::vector<std::vector<std::string>> rows;
        for (auto &t : texts)
            rows.push_back({"", t});
        return rows;
    };
    // Column 1 measures each row's second string; the widest, ten digits, sets 120, and the
    // shorter "abc" does not matter.
    EXPECT_EQ(FitColumnWidth(rowsOf({"0123456789", "abc"}), 1, 30).width, 120);
    EXPECT_EQ(FitColumnWidth(rowsOf({GbkFromUtf8("八个中文字符测试")}), 1, 30).width, 174);
    // With no rows the result is the 30 passed.
    EXPECT_EQ(FitColumnWidth({}, 1, 30).width, 30);
    auto negative = FitColumnWidth(rowsOf({"x"}), -1, 30);
    // A negative index returns no width, only a result code and a GBK message.
    EXPECT_EQ(negative.result, ColumnFit::Result::NegativeIndex);
    EXPECT_EQ(Utf8FromGbk(negative.message), "输入的列号小于0。");
    auto past = FitColumnWidth(rowsOf({"x"}), 3, 30);
    EXPECT_EQ(past.result, ColumnFit::Result::PastSubItems);
    EXPECT_EQ(Utf8FromGbk(past.message), "输入的列号:转化为子项号后大于最大子项数。");
    EXPECT_EQ(FitColumnWidth(rowsOf({"x"}), 2, 30).width, 30); // one past the last sub-item measures nothing
    // Column 0 measures the rows' first string, here "caption".
    EXPECT_EQ(FitColumnWidth({{"caption", "x"}}, 0, 30).width, 93);
}
