// Our own reader of a table's rows against the libmdb reader, which stays the oracle: both must give the
// same column names and the same rows, in the same order, on files of our writer, on the bundled dictionary
// and on files written by other programs. Where ours declines a file, the libmdb reader reads it.

#include "store/jet4/Jet4Table.h"
#include "StoreFixture.h"
#include "store/MdbRowReader.h"
#include "store/RegularFile.h"
#include "store/TableReader.h"
#include "store/jet4/Jet4Check.h"
#include "store/jet4/Jet4Header.h"
#include "store/jet4/Jet4Writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace {

using lexora::testing::ScratchDir;
namespace jet4 = lexora::jet4;
namespace store = lexora::store;

const std::string kSamples = LEXORA_SAMPLES_DIR;

struct Table {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
    bool operator==(const Table &) const = default;
};

Table ByLibmdb(const std::string &path, const std::string &table) {
    Table t;
    store::ReadTableIsolated(
        path, table, [&](const std::vector<std::string> &names) { t.names = names; },
        [&](std::vector<std::string> &row) { t.rows.push_back(row); });
    return t;
}

Table ByOurs(const std::string &path, const std::string &table, jet4::ReadOptions options = {}) {
    Table t;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    jet4::ReadTableRows(
        jet4::MemoryPages(bytes), jet4::ParseHeader(bytes).dbKey, table,
        [&](const std::vector<std::string> &names) { t.names = names; },
        [&](std::vector<std::string> &row) { t.rows.push_back(row); }, options);
    return t;
}

// Through the store's reader: which of the two read it, and what it gave.
Table ByStore(const std::string &path, const std::string &table, store::TableReaderUsed &used) {
    Table t;
    store::RegularFile file(path);
    store::ReadTable(
        file.Fd(), table, [&](const std::vector<std::string> &names) { t.names = names; },
        [&](std::vector<std::string> &row) { t.rows.push_back(row); });
    used = store::LastTableReader();
    return t;
}

// The same in one pass: rows given before ours gives up are dropped, as the store's load drops them. What
// it ends with, or the error's kind and text.
struct OnePass {
    Table table;
    int discards = 0;
    std::string error;
};
OnePass ByStoreInOnePass(const std::string &path, const std::string &table) {
    OnePass out;
    store::RegularFile file(path);
    try {
        store::ReadTable(
            file.Fd(), table, [&](const std::vector<std::string> &names) { out.table.names = names; },
            [&](std::vector<std::string> &row) { out.table.rows.push_back(row); }, {},
            [&] {
                ++out.discards;
                out.table = {};
            });
    } catch (const store::TableReadError &e) {
        out.error = std::to_string(static_cast<int>(e.Kind())) + ": " + e.what();
    }
    return out;
}

std::string Contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file with 1 to 4 random bytes after its header page changed, written to path.
void WriteMutant(const std::string &original, std::mt19937 &random, const std::string &path) {
    std::string bytes = original;
    for (unsigned k = 0, n = 1 + random() % 4; k < n; ++k)
        bytes[jet4::kPageSize + random() % (bytes.size() - jet4::kPageSize)] = static_cast<char>(random());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Repeat(const std::string &s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

struct Shape {
    const char *name;
    jet4::TableSpec table;
    std::string password;
};

std::vector<Shape> WriterShapes() {
    using jet4::ColumnKind;
    std::vector<Shape> shapes;
    // Texts: short ASCII (stored as UTF-16), longer ASCII (compressed), Latin-1, Chinese, a leading U+FEFF
    // (the switched form), NULL and "".
    jet4::TableSpec texts{
        "slcb", {{"slc", ColumnKind::Text}, {"n1", ColumnKind::Text}, {"c1", ColumnKind::Memo}}, {}};
    const std::vector<jet4::Cell> textCells = {"A",
                                               "AB",
                                               "ABC",
                                               "café au lait",
                                               "中文解释",
                                               "\xEF\xBB\xBF"
                                               "中",
                                               "",
                                               std::nullopt,
                                               "x y z ",
                                               "Ünïcödé ÿ",
                                               "数据库 DB",
                                               "a\tb"};
    for (std::size_t i = 0; i < textCells.size(); ++i)
        texts.rows.push_back(
            {textCells[i], textCells[(i + 3) % textCells.size()], textCells[(i + 7) % textCells.size()]});
    shapes.push_back({"texts", texts, ""});

    // Memo values inline, on one long-value row, chained over several, and longer than the writer
    // compresses; with a password.
    jet4::TableSpec memos{
        "slcb", {{"slc", ColumnKind::Text}, {"m1", ColumnKind::Memo}, {"m2", ColumnKind::Memo}}, {}};
    memos.rows.push_back({"INL", "short memo", "短"});
    memos.rows.push_back({"ONE", Repeat("0123456789ABCDEF", 200), Repeat("长", 600)});
    memos.rows.push_back({"CHN", Repeat("chained text ", 1500), Repeat("跨页的备注", 2000)});
    memos.rows.push_back({"BIG", Repeat("x", 1025), std::nullopt});
    memos.rows.push_back({"EMP", "", Repeat("ab", 3000)});
    shapes.push_back({"memos", memos, "pass word"});

    // Many rows over many pages (a usage map through bitmap pages), the dictionary's 28 columns.
    jet4::TableSpec many{"slcb", {{"slc", ColumnKind::Text}}, {}};
    for (int c = 1; c <= 27; ++c)
        many.columns.push_back({"c" + std::to_string(c), ColumnKind::Memo});
    std::mt19937 random(7);
    for (int r = 0; r < 30000; ++r) {
        std::vector<jet4::Cell> row{"R" + std::to_string(r)};
        for (int c = 1; c <= 27; ++c) {
            auto pick = static_cast<unsigned>(random() % 5);
            row.push_back(pick == 0
                              ? jet4::Cell{}
                              : Repeat(pick == 1 ? "汉" : "A1B2C3", 1 + random() % (pick == 4 ? 90 : 12)));
        }
        many.rows.push_back(std::move(row));
    }
    shapes.push_back({"many pages", many, ""});
    return shapes;
}

TEST(Jet4Table, GivesWhatLibmdbGivesOnOurWritersFiles) {
    ScratchDir dir;
    for (const Shape &shape : WriterShapes()) {
        const std::string path = (dir / "shape.qrf").string();
        jet4::WriteDatabase(path, shape.table, {shape.password, 0});
        Table oracle = ByLibmdb(path, "slcb");
        ASSERT_EQ(oracle.rows.size(), shape.table.rows.size()) << shape.name;
        Table ours;
        ASSERT_NO_THROW(ours = ByOurs(path, "SLCB")) << shape.name;
        EXPECT_TRUE(ours == oracle) << shape.name;
        store::TableReaderUsed used{};
        EXPECT_TRUE(ByStore(path, "slcb", used) == oracle) << shape.name;
        EXPECT_EQ(used, store::TableReaderUsed::Ours) << shape.name;
    }
}

TEST(Jet4Table, GivesWhatLibmdbGivesOnTheBundledDictionary) {
    const std::string path = LEXORA_BUNDLED_DICTIONARY;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    Table oracle = ByLibmdb(path, "slcb");
    ASSERT_GT(oracle.rows.size(), 7000u);
    EXPECT_TRUE(ByOurs(path, "slcb") == oracle);
}

TEST(Jet4Table, FilesOfOtherProgramsAreReadAlikeOrLeftToLibmdb) {
    if (!std::filesystem::exists(kSamples))
        GTEST_SKIP() << "sample files not found at " << kSamples;
    struct Case {
        const char *file, *table;
    } cases[] = {{"testUnicodeCompV2003.mdb", "Table"},
                 {"db-enc.mdb", "Table1"},
                 {"test2V2000.mdb", "MSP_PROJECTS"},
                 {"password-Secr3t.mdb", "MSP_PROJECTS"}};
    for (const auto &c : cases) {
        const std::string path = kSamples + "/" + c.file;
        Table oracle = ByLibmdb(path, c.table);
        ASSERT_FALSE(oracle.names.empty()) << c.file;
        store::TableReaderUsed used{};
        EXPECT_TRUE(ByStore(path, c.table, used) == oracle) << c.file;
        // The store leaves them to libmdb for their table properties; the rows themselves ours reads alike
        // where it reads the columns' types.
        EXPECT_EQ(used, store::TableReaderUsed::Libmdb) << c.file;
        try {
            EXPECT_TRUE(ByOurs(path, c.table, {.tableProperties = true}) == oracle) << c.file;
            std::printf("%s: read alike\n", c.file);
        } catch (const jet4::UnsupportedTable &e) {
            std::printf("%s: left to libmdb (%s)\n", c.file, e.what());
        }
    }
    // Without the table, the store's reader says so, whichever reader found it missing.
    for (auto name :
         {"emptyJet4.mdb", "adox_jet4.mdb", "test2V2000.mdb", "testUnicodeCompV2003.mdb", "db-enc.mdb"}) {
        store::TableReaderUsed used{};
        try {
            ByStore(kSamples + "/" + name, "slcb", used);
            ADD_FAILURE() << name << ": a table slcb was read";
        } catch (const store::TableReadError &e) {
            EXPECT_EQ(e.Kind(), store::ReadFailure::NoTable) << name << ": " << e.what();
        }
    }
}

// Random bytes changed in a file: whatever ours still reads, libmdb must read the same way, so that a damaged
// value comes out as it always did (and a file ours declines or refuses is libmdb's to judge anyway).
TEST(Jet4Table, ChangedBytesReadAsLibmdbReadsThem) {
    ScratchDir dir;
    const std::string good = (dir / "good.qrf").string();
    const std::vector<Shape> shapes = WriterShapes();
    jet4::TableSpec table = shapes[1].table;
    for (const auto &row : shapes[0].table.rows)
        table.rows.push_back({row[0], row[1], row[2]});
    jet4::WriteDatabase(good, table, {});
    const std::string original = Contents(good);
    std::mt19937 random(20261213);
    int read = 0, declined = 0;
    for (int mutant = 0; mutant < 300; ++mutant) {
        const std::string path = (dir / "mutant.qrf").string();
        WriteMutant(original, random, path);
        Table ours;
        try {
            ours = ByOurs(path, "slcb");
        } catch (const std::runtime_error &) {
            ++declined;
            continue;
        }
        ++read;
        Table oracle;
        try {
            oracle = ByLibmdb(path, "slcb");
        } catch (const store::TableReadError &e) {
            ADD_FAILURE() << "mutant " << mutant << ": ours read it, libmdb did not: " << e.what();
            continue;
        }
        EXPECT_TRUE(ours == oracle) << "mutant " << mutant;
    }
    std::printf("%d mutants read by ours and libmdb alike, %d declined or refused\n", read, declined);
    EXPECT_GT(read, 0);
}

// Reading in one pass and dropping what ours gave before it gave up ends exactly as checking every row first:
// the same rows, or the same error.
TEST(Jet4Table, OnePassWithDroppedRowsEndsAsTheCheckedTwoPassRead) {
    ScratchDir dir;
    const std::vector<Shape> shapes = WriterShapes();
    const std::string good = (dir / "good.qrf").string();
    jet4::WriteDatabase(good, shapes[0].table, {});
    const std::string original = Contents(good);
    std::mt19937 random(20261214);
    int discarded = 0;
    for (int mutant = 0; mutant < 200; ++mutant) {
        const std::string path = (dir / "mutant.qrf").string();
        WriteMutant(original, random, path);
        OnePass twoPass;
        try {
            store::TableReaderUsed used{};
            twoPass.table = ByStore(path, "slcb", used);
        } catch (const store::TableReadError &e) {
            twoPass.error = std::to_string(static_cast<int>(e.Kind())) + ": " + e.what();
        }
        const OnePass onePass = ByStoreInOnePass(path, "slcb");
        EXPECT_EQ(onePass.error, twoPass.error) << "mutant " << mutant;
        EXPECT_TRUE(onePass.table == twoPass.table) << "mutant " << mutant;
        EXPECT_LE(onePass.discards, 1) << "mutant " << mutant;
        discarded += onePass.discards;
    }
    // A value ours declines only when it meets it (a character U+0000, in the last row): the rows before it
    // are dropped and libmdb's come instead.
    jet4::TableSpec late = shapes[0].table;
    late.rows.back()[1] = std::string("A\0B", 3);
    const std::string path = (dir / "late.qrf").string();
    jet4::WriteDatabase(path, late, {});
    const OnePass onePass = ByStoreInOnePass(path, "slcb");
    EXPECT_EQ(onePass.error, "");
    EXPECT_EQ(onePass.discards, 1);
    EXPECT_TRUE(onePass.table == ByLibmdb(path, "slcb"));
    std::printf("%d of 200 mutants dropped rows ours had given\n", discarded);
}

// A damaged file is never read in part by ours: it refuses it, and the libmdb reader's judgement stands.
TEST(Jet4Table, DamageIsLeftToTheCheckedReader) {
    ScratchDir dir;
    const std::string path = (dir / "cut.qrf").string();
    jet4::WriteDatabase(path, WriterShapes()[2].table, {});
    std::filesystem::resize_file(path,
                                 std::filesystem::file_size(path) / jet4::kPageSize / 2 * jet4::kPageSize);
    EXPECT_THROW(ByOurs(path, "slcb"), jet4::DamageError);
    store::TableReaderUsed used{};
    try {
        ByStore(path, "slcb", used);
        ADD_FAILURE() << "a cut file was read";
    } catch (const store::TableReadError &e) {
        EXPECT_EQ(e.Kind(), store::ReadFailure::Damaged);
        EXPECT_NE(std::string(e.what()).find("outside the file"), std::string::npos) << e.what();
    }
}

} // namespace
