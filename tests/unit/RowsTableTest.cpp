// Table slcb over the decoded rows: the same query texts give the same results, in the same order, as a
// plain SQL table holding the same rows with an index on slc; and an image of the rows is taken back only
// when it checks.

#include "store/RowsTable.h"
#include "store/JetLike.h"
#include "store/RowArena.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace lexora::store;

namespace {

// Column names for every arena built here; ComesBackWhole expects slc, at index 0, to be taken as
// the abbreviation column.
const std::vector<std::string> kNames = {"slc", "efn1", "cfn1", "ly1", "Note"};

// Abbreviations that differ only in letter case, NULL ones, prefixes of each other, long ones equal in
// their first eight bytes, characters between the two letter cases ('_', '['), digits and non-ASCII text.
const std::vector<std::vector<std::string>> kRows = {
    {"ABC", "Alpha Beta", "甲乙", "计算机", ""},
    {"abc", "alpha beta", "", "计算机", "x"},
    {"", "no abbreviation", "无", "", ""},
    {"AB", "A B", "甲", "交通", ""},
    {"Abc", "third abc", "丙", "计算机", ""},
    {"ABCDEFGHIJ", "long one", "长", "", ""},
    {"abcdefghiJk", "longer one", "更长", "", ""},
    {"abcdefghij", "long again", "长", "", ""},
    {"A_B", "underscore", "", "", ""},
    {"A[B", "bracket", "", "", ""},
    {"Zed", "zed", "", "", ""},
    {"", "", "", "", ""},
    {"中文", "Chinese", "中文", "语言", ""},
    {"ÄBC", "umlaut", "", "", ""},
    {"äbc", "small umlaut", "", "", ""},
    {"5", "five", "五", "", ""},
    {"PC", "Personal Computer", "个人计算机", "计算机", ""},
    {"pc", "Program Counter", "程序计数器", "计算机", ""},
    {"B", "bee", "", "", ""},
    {"abd", "after abc", "", "", ""},
};

// Every row must be accepted by the builder. An empty string is stored as NULL: ComesBackWhole
// counts the two empty abbreviations as NULL ones, and the plain table binds empty strings as NULL
// to match.
std::shared_ptr<const RowArena> Arena(const std::vector<std::vector<std::string>> &rows) {
    RowArena::Builder builder;
    builder.SetColumns(kNames);
    for (const auto &row : rows)
        EXPECT_TRUE(builder.AddRow(row));
    return builder.Finish();
}

// Owns an in-memory SQLite database for the test's lifetime. Exec uses ASSERT, so a failing
// statement marks the test failed, prints SQLite's message and returns from Exec only.
struct Db {
    sqlite3 *db = nullptr;
    Db() { sqlite3_open(":memory:", &db); }
    ~Db() { sqlite3_close(db); }
    void Exec(const std::string &sql) {
        char *error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }
};

// Every row of the result with NULL told apart from text; or the engine's error.
std::vector<std::string> Results(sqlite3 *db, const std::string &sql) {
    // Each row becomes its column values joined with a trailing "|" each, with NULL written as
    // <null>, so NULL and empty text stay distinct and two vectors compare both values and order.
    // A prepare failure gives a single "error: " row, and a step failure is appended after the
    // rows already read.
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        return {std::string("error: ") + sqlite3_errmsg(db)};
    std::vector<std::string> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            if (sqlite3_column_type(s, i) == SQLITE_NULL)
                row += "<null>";
            else
                row += reinterpret_cast<const char *>(sqlite3_column_text(s, i));
            row += "|";
        }
        out.push_back(row);
    }
    if (rc != SQLITE_DONE)
        out.push_back(std::string("error: ") + sqlite3_errmsg(db));
    sqlite3_finalize(s);
    return out;
}

class RowsTable : public ::testing::Test {
  protected:
    // Two databases hold the same kRows. ours exposes the arena through CreateRowsTable, and plain
    // is an ordinary table with slc declared COLLATE NOCASE. JetLike is registered on both, so
    // LIKE uses the same matcher on each side.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(CreateRowsTable(ours.db, "slcb", Arena(kRows), error)) << error;
        RegisterJetLike(ours.db);
        plain.Exec(
            "CREATE TABLE slcb (\"slc\" TEXT COLLATE NOCASE, \"efn1\" TEXT, \"cfn1\" TEXT, \"ly1\" TEXT, "
            "\"Note\" TEXT)");
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(plain.db, "INSERT INTO slcb VALUES (?,?,?,?,?)", -1, &insert, nullptr);
        for (const auto &row : kRows) {
            for (int i = 0; i < 5; ++i) {
                const std::string &v = row[static_cast<std::size_t>(i)];
                // Empty strings are bound as NULL, matching how the arena stores them.
                if (v.empty())
                    sqlite3_bind_null(insert, i + 1);
                else
                    sqlite3_bind_text(insert, i + 1, v.c_str(), -1, SQLITE_TRANSIENT);
            }
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            // Reset lets the one prepared statement run again; all five parameters are rebound on
            // the next pass, so no old binding survives.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // The NOCASE index on slc is what the virtual table's ordering and ranges are held to.
        plain.Exec("CREATE INDEX slcb_slc ON slcb (slc COLLATE NOCASE)");
        RegisterJetLike(plain.db);
    }
    Db ours, plain;
};

} // namespace

TEST_F(RowsTable, QueryTextsGiveWhatAPlainTableWithAnIndexGives) {
    const char *texts[] = {
        // the file's order; the abbreviations' order both ways, ties by row
        "select rowid, * from slcb",
        "select rowid, * from slcb order by slc",
        "select rowid, * from slcb order by slc desc",
        "select rowid, slc from slcb order by slc limit 4 offset 3",
        // exact, without regard to ASCII case only
        "select rowid, * from slcb where slc = 'abc'",
        "select rowid, * from slcb where slc = 'ABC' order by slc",
        "select rowid, * from slcb where slc = 'Abc' order by slc desc",
        "select rowid, * from slcb where 'pc' = slc",
        "select rowid, * from slcb where slc = 'äbc'",
        "select rowid, * from slcb where slc = '中文'",
        "select rowid, * from slcb where slc = 'abc' collate binary",
        "select rowid, * from slcb where slc = 'nothing'",
        "select rowid, * from slcb where slc = null",
        "select rowid, * from slcb where slc = 5",
        "select rowid, * from slcb where slc = 5.0",
        "select rowid, * from slcb where slc = x'414243'",
        "select rowid, * from slcb where slc in ('pc', 'AB', 'zzz') order by slc",
        "select rowid, * from slcb where slc is null",
        // ranges, with and without an order
        "select rowid, slc from slcb where slc > 'ab'",
        "select rowid, slc from slcb where slc >= 'AB' and slc < 'abd' order by slc",
        "select rowid, slc from slcb where slc < 'B' order by slc desc",
        "select rowid, slc from slcb where slc between 'a' and 'b'",
        "select rowid, slc from slcb where slc > 'abcdefghi' and slc <= 'ABCDEFGHIJ'",
        "select rowid, slc from slcb where slc > 4",
        "select rowid, slc from slcb where slc > 'a' order by slc desc limit 3 offset 1",
        "select rowid, slc from slcb where slc >= 'a' collate binary order by slc",
        // LIKE through the registered matcher
        "select * from slcb where slc like '%b%' order by slc",
        "select rowid, slc from slcb where slc like 'a_c' order by slc desc",
        "select * from slcb where slc like '[!a]%' order by slc",
        "select rowid, slc from slcb where efn1 like '%one%'",
        // the row number
        "select rowid, * from slcb where rowid = 3",
        "select rowid, * from slcb where rowid = 0",
        "select rowid, * from slcb where rowid = 999",
        "select rowid, * from slcb where rowid = -1",
        "select rowid, * from slcb where rowid = '3'",
        "select rowid, * from slcb where rowid = 3.0",
        "select rowid, * from slcb where rowid = 2.5",
        "select rowid, * from slcb where rowid = null",
        "select rowid, slc from slcb where rowid in (5, 2, 3)",
        "select rowid, slc from slcb where rowid in (5, 2, 3) order by slc",
        "select rowid, slc from slcb where rowid > 15",
        "select rowid, slc from slcb where rowid = 17 and slc = 'PC'",
        // other orders
        "select rowid, slc from slcb order by slc collate binary",
        "select rowid, slc from slcb order by slc, rowid desc",
        "select rowid, slc from slcb order by slc nulls last",
        "select rowid, slc from slcb order by upper(slc), rowid",
        "select rowid, slc from slcb order by efn1",
        // NULL and empty values, aggregates
        "select rowid, * from slcb where cfn1 is null",
        "select rowid, * from slcb where ly1 = '计算机' order by slc",
        "select count(*), count(slc), count(cfn1), max(slc), min(slc) from slcb",
        "select group_concat(efn1, '/') from slcb",
        "select slc, count(*) from slcb group by slc order by 2 desc, 1",
        "select typeof(slc), length(efn1), typeof(Note) from slcb",
        "select distinct ly1 from slcb order by ly1",
        // joins and subqueries
        "select a.rowid, b.rowid from slcb a join slcb b on a.slc = b.slc order by a.rowid, b.rowid",
        "select slc from slcb where rowid = (select max(rowid) from slcb)",
        "select slc from slcb where slc in (select slc from slcb where ly1 = '计算机') order by slc",
        "select * from pragma_table_info('slcb')",
        "select name from pragma_table_info('slcb') where lower(name) = 'slc'",
    };
    for (const char *text : texts)
        EXPECT_EQ(Results(ours.db, text), Results(plain.db, text)) << text;
}

// Insert, update and delete must each come back as a single error row.
TEST_F(RowsTable, IsReadOnly) {
    for (const char *text :
         {"insert into slcb (slc) values ('X')", "update slcb set slc = 'X'", "delete from slcb"}) {
        const auto got = Results(ours.db, text);
        ASSERT_EQ(got.size(), 1u) << text;
        EXPECT_EQ(got[0].rfind("error: ", 0), 0u) << text;
    }
    // 20 is the row count of kRows, so no statement changed the table.
    EXPECT_EQ(Results(ours.db, "select count(*) from slcb"), std::vector<std::string>{"20|"});
}

namespace {

// The image an arena writes, and an arena read back from a copy of it (8-byte aligned, as a mapping is).
std::string ImageOf(const RowArena &arena) {
    // The callback appends each piece it is given, so the string ends up holding the whole image
    // in order.
    std::string image;
    EXPECT_TRUE(arena.WriteImage([&](const void *p, std::size_t n) {
        image.append(static_cast<const char *>(p), n);
        return true;
    }));
    return image;
}
std::shared_ptr<const RowArena> BackFrom(const std::string &image) {
    // Rounds up to whole 64-bit words so the copy is 8-byte aligned; for example, a 100-byte image
    // takes 13 words, or 104 bytes. The vector is passed to FromImage alongside the pointer into
    // it.
    auto keep = std::make_shared<std::vector<std::uint64_t>>((image.size() + 7) / 8);
    std::memcpy(keep->data(), image.data(), image.size());
    return RowArena::FromImage(keep, keep->data(), image.size());
}

} // namespace

// Round trip: the row count, names, slc column, the two NULL abbreviations (rows 2 and 11 have
// empty slc), every value and the sort order must all equal the original's.
TEST(RowArenaImage, ComesBackWhole) {
    const auto arena = Arena(kRows);
    const auto back = BackFrom(ImageOf(*arena));
    ASSERT_TRUE(back);
    // ASSERT stops here on a count mismatch, so the loops below never index past the rows read
    // back.
    ASSERT_EQ(back->Rows(), arena->Rows());
    EXPECT_EQ(back->Names(), arena->Names());
    EXPECT_EQ(back->SlcColumn(), 0);
    EXPECT_EQ(back->NullAbbreviations(), 2u);
    for (std::size_t r = 0; r < arena->Rows(); ++r)
        for (std::size_t c = 0; c < arena->Columns(); ++c)
            EXPECT_EQ(back->Value(r, c), kRows[r][c]);
    EXPECT_TRUE(
        std::equal(back->Order().begin(), back->Order().end(), arena->Order().begin(), arena->Order().end()));
}

// Any byte of an image changed, or the image cut short: refused, unless the change is one the checks cannot
// see (a letter of a column name, a value's bytes kept in order), and then every value is still inside the
// image and ends where its offset says.
TEST(RowArenaImage, ChangedImagesAreRefusedOrStillSafeToRead) {
    const auto arena = Arena(kRows);
    const std::string image = ImageOf(*arena);
    std::size_t valueBytes = 0;
    for (const auto &row : kRows)
        for (const auto &v : row)
            valueBytes += v.empty() ? 0 : v.size() + 1;
    std::size_t nameBytes = 0;
    for (const auto &name : kNames)
        nameBytes += name.size() + 1;
    // The values are taken to fill the tail of the image, each with a terminating zero, and the
    // names are taken to start at byte 80. With kNames the names take 4+5+5+4+5 = 23 bytes, so
    // they span bytes 80 to 102.
    const std::size_t namesFrom = 80, namesTo = namesFrom + nameBytes, valuesFrom = image.size() - valueBytes;
    // The fixed seed gives the same flips on every run. XOR with 1 to 255 always changes the byte.
    std::mt19937 random(11);
    for (std::size_t at = 0; at < image.size(); ++at) {
        // A fresh copy on each pass, one word larger than the image, undoes the previous flip so
        // each byte is tested alone.
        auto keep = std::make_shared<std::vector<std::uint64_t>>(image.size() / 8 + 1);
        char *bytes = reinterpret_cast<char *>(keep->data());
        std::memcpy(bytes, image.data(), image.size());
        // Every shorter length, from zero up, must be refused.
        EXPECT_FALSE(RowArena::FromImage(keep, bytes, at)) << "cut at " << at;
        bytes[at] = static_cast<char>(bytes[at] ^ (1 + random() % 255));
        const auto back = RowArena::FromImage(keep, bytes, image.size());
        if (!back)
            continue;
        EXPECT_TRUE((at >= namesFrom && at < namesTo) || at >= valuesFrom) << "taken with byte " << at;
        ASSERT_EQ(back->Rows(), kRows.size()) << at;
        for (std::size_t r = 0; r < back->Rows(); ++r)
            for (std::size_t c = 0; c < back->Columns(); ++c)
                if (const char *t = back->Text(r, c)) {
                    ASSERT_GE(t, bytes + valuesFrom) << at;
                    ASSERT_EQ(std::strlen(t), back->Value(r, c).size()) << at;
                }
        // After the leading NULL abbreviations, each pair of neighbours in Order must still
        // compare in order. Starting at 1 + NullAbbreviations means only non-NULL pairs are
        // compared, with NULLs expected at the front of Order.
        for (std::size_t i = 1 + back->NullAbbreviations(); i < back->Rows(); ++i)
            ASSERT_LE(
                CompareAbbreviations(back->Value(back->Order()[i - 1], 0), back->Value(back->Order()[i], 0)),
                0)
                << at;
    }
}

// With no column named slc, the arena has no abbreviation order. SQL ordering still works, and the
// NULL in row 2 sorts before "1", as SQLite puts NULL first.
TEST(RowArenaImage, ArenaWithoutAbbreviations) {
    RowArena::Builder builder;
    builder.SetColumns({"a", "b"});
    builder.AddRow({"1", ""});
    builder.AddRow({"", "2"});
    const auto arena = builder.Finish();
    EXPECT_EQ(arena->SlcColumn(), -1);
    EXPECT_TRUE(arena->Order().empty());
    Db db;
    std::string error;
    ASSERT_TRUE(CreateRowsTable(db.db, "slcb", arena, error)) << error;
    EXPECT_EQ(Results(db.db, "select rowid, a, b from slcb order by a"),
              (std::vector<std::string>{"2|<null>|2|", "1|1|<null>|"}));
}

// A row longer than the 16-bit offsets reach turns the whole arena to 32-bit offsets: the rows before it
// and after it read the same, also back from an image and through SQL.
TEST(RowArenaImage, ARowLongerThan64KiB) {
    // near (65530 bytes) stays within 16-bit reach and big (70000) exceeds it, so row C switches
    // the whole arena to 32-bit offsets. The values are checked both on the built arena and on the
    // one read back from its image.
    const std::string big(70000, 'x'), near(65530, 'y');
    const std::vector<std::vector<std::string>> rows = {{"A", "first", "", "", ""},
                                                        {"B", near, "", "", "z"},
                                                        {"C", big, "中", "", ""},
                                                        {"D", "", "", "", "last"}};
    const auto arena = Arena(rows);
    const auto back = BackFrom(ImageOf(*arena));
    ASSERT_TRUE(back);
    for (const auto *a : {arena.get(), back.get()})
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < kNames.size(); ++c)
                ASSERT_EQ(a->Value(r, c), rows[r][c]) << r << " " << c;
    Db db;
    std::string error;
    ASSERT_TRUE(CreateRowsTable(db.db, "slcb", back, error)) << error;
    // Under NOCASE, slc >= 'b' keeps B, C and D, which come out descending as rows 4, 3 and 2.
    // length(efn1) reports each stored length, and D's empty efn1 comes back as NULL.
    EXPECT_EQ(Results(db.db, "select rowid, length(efn1), Note from slcb where slc >= 'b' order by slc desc"),
              (std::vector<std::string>{"4|<null>|last|", "3|70000|<null>|", "2|65530|z|"}));
}
