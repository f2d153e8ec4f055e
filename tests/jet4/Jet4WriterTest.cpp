// The Jet 4.0 writer: every file it writes must read back cell for cell through libmdb, through the
// mdbtools programs and through an independent reader, and must account for each of its pages.
#include "store/jet4/Jet4Writer.h"
#include "store/jet4/Jet4Header.h"

#include <glib.h>
#include <mdbtools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace lexora::jet4 {
namespace {

namespace fs = std::filesystem;

// Creates a unique folder under the system temp directory and removes it with all contents on
// destruction, ignoring removal errors. The constructor throws if the folder cannot be made.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "lexora-jet4-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable buffer and is
        // then the folder's path.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string File(const std::string &name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// ---------------------------------------------------------------------------------------------------------
// Running the readers.

std::string ShellQuoted(const std::string &s) {
    // Wraps the string in single quotes and turns each ' into '\'' (close, escaped quote, reopen).
    // Example: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct CommandResult {
    int exitCode = -1;
    std::string out;
};

// Runs the command through the shell with stderr discarded. exitCode stays -1 when popen fails or
// the child did not exit normally (for example, killed by a signal).
CommandResult RunCommand(const std::string &command) {
    CommandResult result;
    // The mdbtools programs convert table names on their command line from the locale's charset: run
    // them in UTF-8 whatever locale (or none) the tests were started in.
    FILE *pipe = ::popen(("LC_ALL=C.UTF-8 " + command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, got);
    int status = ::pclose(pipe);
    // A status that is not a normal exit maps to -1, which every caller's check for 0 treats as
    // failure.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// What a reader saw: column names and rows; a cell is nullopt where the reader reports NULL.
struct Readback {
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
    std::size_t storedRowCount = 0;
};

// Binds one kBindSize buffer per column; each mdb_fetch_row then fills the buffers and their
// lengths for the next row. Open or lookup failures add a test failure and return what was
// gathered so far.
Readback ReadWithLibmdb(const std::string &file, const std::string &table) {
    constexpr std::size_t kBindSize = 1 << 16; // above the longest value of the tests, 10,000 CJK characters
    Readback out;
    MdbHandle *mdb = mdb_open(file.c_str(), MDB_NOFLAGS);
    if (!mdb) {
        ADD_FAILURE() << "libmdb cannot open " << file;
        return out;
    }
    // Must come before the columns are bound, since it sets the size libmdb copies into each bound
    // buffer.
    mdb_set_bind_size(mdb, kBindSize);
    // Copied because the lookup takes a non-const char pointer.
    std::string name = table;
    MdbTableDef *t = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE);
    if (!t) {
        ADD_FAILURE() << "libmdb finds no table " << table;
        mdb_close(mdb);
        return out;
    }
    mdb_read_columns(t);
    mdb_rewind_table(t);
    // The count stored in the table definition, which the tests check separately from the rows
    // actually fetched.
    out.storedRowCount = t->num_rows;
    std::vector<std::vector<char>> buffers(t->num_cols, std::vector<char>(kBindSize));
    std::vector<int> lengths(t->num_cols);
    for (unsigned i = 0; i < t->num_cols; ++i) {
        auto *column = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
        out.columns.emplace_back(column->name);
        // Column numbers for binding start at 1.
        mdb_bind_column(t, static_cast<int>(i + 1), buffers[i].data(), &lengths[i]);
    }
    while (mdb_fetch_row(t)) {
        std::vector<Cell> row;
        for (unsigned i = 0; i < t->num_cols; ++i)
            row.emplace_back(std::string(buffers[i].data(), static_cast<std::size_t>(lengths[i])));
        out.rows.push_back(std::move(row));
    }
    mdb_free_tabledef(t);
    mdb_close(mdb);
    return out;
}

// mdb-export's CSV: fields in double quotes with quotes doubled, or bare; records end with a newline.
std::vector<std::vector<std::string>> ParseCsv(const std::string &text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            for (++i; i < text.size(); ++i) {
                if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"')
                    field += text[i++];
                else if (text[i] == '"')
                    break;
                else
                    field += text[i];
            }
            // Steps over the closing quote.
            ++i;
        }
        while (i < text.size() && text[i] != ',' && text[i] != '\n')
            field += text[i++];
        record.push_back(std::move(field));
        field.clear();
        if (i >= text.size() || text[i] == '\n') {
            records.push_back(std::move(record));
            record.clear();
        }
        // Steps over the comma or newline that ended the field.
        ++i;
    }
    return records;
}

// The first record is taken as the column names and the rest as rows, each field becoming a
// non-null Cell.
Readback ReadWithMdbExport(const std::string &file, const std::string &table) {
    Readback out;
    CommandResult r = RunCommand("mdb-export " + ShellQuoted(file) + " " + ShellQuoted(table));
    // A non-fatal check, so whatever output there is still gets parsed and compared.
    EXPECT_EQ(r.exitCode, 0) << "mdb-export failed on " << file;
    auto records = ParseCsv(r.out);
    if (records.empty())
        return out;
    out.columns = records.front();
    for (std::size_t k = 1; k < records.size(); ++k)
        out.rows.emplace_back(records[k].begin(), records[k].end());
    return out;
}

std::string MdbReaderDir() {
    const char *env = std::getenv("LEXORA_MDB_READER_DIR");
    // A non-empty environment value overrides the folder built into the test.
    return env && *env ? env : LEXORA_MDB_READER_DIR;
}

bool MdbReaderAvailable() {
    std::string dir = MdbReaderDir();
    // Needs both the package under node_modules and a node that runs.
    return !dir.empty() && fs::exists(fs::path(dir) / "node_modules" / "mdb-reader" / "package.json") &&
           RunCommand("node --version").exitCode == 0;
}

// Reads lowercase hex only, two digits per byte; a trailing odd digit is dropped. Example: "7a"
// gives the single byte 'z'.
std::string FromHex(std::string_view hex) {
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string out(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    return out;
}

// Splits a line on tabs: a lone "-" is NULL, anything else is hex-decoded. Example: "-\t6869"
// gives {nullopt, "hi"}. An empty line gives one empty, non-null cell.
std::vector<Cell> HexCells(const std::string &line) {
    std::vector<Cell> cells;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        std::string_view item =
            std::string_view(line).substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        cells.push_back(item == "-" ? Cell{} : Cell{FromHex(item)});
        if (tab == std::string::npos)
            return cells;
        start = tab + 1;
    }
}

struct MdbReaderView {
    std::vector<Cell> tableNames;
    Cell password;
    Readback table;
};

// The script prints hex-coded, tab-separated lines: the table names (an empty line meaning none),
// then the password, then the column names, then one line per row. With fewer than three lines an
// empty view is returned.
MdbReaderView ReadWithMdbReader(const std::string &file, const std::string &table) {
    MdbReaderView view;
    CommandResult r =
        RunCommand("node " + ShellQuoted(LEXORA_MDB_READER_SCRIPT) + " " + ShellQuoted(MdbReaderDir()) + " " +
                   ShellQuoted(file) + " " + ShellQuoted(table));
    EXPECT_EQ(r.exitCode, 0) << "mdb-reader failed on " << file;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < r.out.size()) {
        std::size_t end = r.out.find('\n', start);
        lines.push_back(r.out.substr(start, end - start));
        // A last line without a newline is still taken; npos moves start to the end and stops the
        // loop.
        start = end == std::string::npos ? r.out.size() : end + 1;
    }
    if (lines.size() < 3)
        return view;
    view.tableNames = lines[0].empty() ? std::vector<Cell>{} : HexCells(lines[0]);
    // front() is always valid here because HexCells returns at least one cell.
    view.password = HexCells(lines[1]).front();
    for (const Cell &c : HexCells(lines[2]))
        view.table.columns.push_back(c.value_or(""));
    for (std::size_t k = 3; k < lines.size(); ++k)
        view.table.rows.push_back(HexCells(lines[k]));
    return view;
}

// ---------------------------------------------------------------------------------------------------------
// Comparing.

std::vector<std::string> ColumnNames(const TableSpec &table) {
    std::vector<std::string> names;
    for (const ColumnSpec &c : table.columns)
        names.push_back(c.name);
    return names;
}

// Shows at most the first 40 bytes, which may split a UTF-8 character, followed by the full byte
// count.
std::string Shown(const Cell &cell) {
    if (!cell)
        return "NULL";
    std::string s = "\"" + cell->substr(0, 40) + (cell->size() > 40 ? "…" : "") + "\"";
    return s + " (" + std::to_string(cell->size()) + " bytes)";
}

// How libmdb gives a value back: it converts text through UCS-2, so a character beyond U+FFFF (stored as
// two UTF-16 units) comes back as "??"; and NULL comes back as "".
Cell AsLibmdbReadsIt(const Cell &cell) {
    if (!cell)
        return std::string();
    std::string out;
    for (std::size_t i = 0; i < cell->size(); ++i) {
        if ((static_cast<unsigned char>((*cell)[i]) & 0xF8) == 0xF0) {
            out += "??";
            i += 3;
        } else {
            out += (*cell)[i];
        }
    }
    return out;
}

enum class Reader { Libmdb, MdbReader };

// Compares every cell as `reader` should give it back. Reports at most a few cells.
void ExpectSameRows(const TableSpec &expected, const Readback &seen, Reader kind, const std::string &reader) {
    EXPECT_EQ(seen.columns, ColumnNames(expected)) << reader;
    ASSERT_EQ(seen.rows.size(), expected.rows.size()) << reader;
    int reported = 0;
    // Scanning stops after the row in which the fifth mismatch was reported.
    for (std::size_t r = 0; r < expected.rows.size() && reported < 5; ++r) {
        ASSERT_EQ(seen.rows[r].size(), expected.rows[r].size()) << reader << ", row " << r + 1;
        for (std::size_t c = 0; c < expected.rows[r].size(); ++c) {
            Cell want = kind == Reader::Libmdb ? AsLibmdbReadsIt(expected.rows[r][c]) : expected.rows[r][c];
            // The counter rises only on a mismatch, so matching cells never use up the limit of
            // five reports.
            if (seen.rows[r][c] != want && reported++ < 5)
                ADD_FAILURE() << reader << ", row " << r + 1 << ", column " << expected.columns[c].name
                              << ": read " << Shown(seen.rows[r][c]) << ", wrote " << Shown(want);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// The tables written.

std::vector<ColumnSpec> DictionaryColumns() {
    // 28 columns: slc, then qc1 to qc9, zw1 to zw9 and lb1 to lb9, all memos.
    std::vector<ColumnSpec> columns{{"slc", ColumnKind::Text}};
    for (const char *prefix : {"qc", "zw", "lb"})
        for (char n = '1'; n <= '9'; ++n)
            columns.push_back({std::string(prefix) + n, ColumnKind::Memo});
    return columns;
}

std::string Repeat(const std::string &unit, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i)
        s += unit;
    return s;
}

// Uppercase hex digits, four random bits each, with one 32-bit draw for every eight characters. A
// given seed always gives the same text.
std::string HexText(std::size_t chars, std::mt19937 &rng) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s(chars, '0');
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < chars; ++i, bits >>= 4) {
        if (i % 8 == 0)
            bits = static_cast<std::uint32_t>(rng());
        s[i] = kDigits[bits & 15];
    }
    return s;
}

// Rows like the dictionary's: an abbreviation of 2-8 letters and 27 hex values of 20-80 characters, with
// some values absent.
std::vector<Cell> DictionaryRow(std::mt19937 &rng, int nullPercent) {
    std::vector<Cell> row;
    std::string slc;
    for (std::size_t n = 2 + rng() % 7; n > 0; --n)
        slc.push_back(static_cast<char>('A' + rng() % 26));
    row.emplace_back(slc);
    for (int c = 0; c < 27; ++c) {
        if (static_cast<int>(rng() % 100) < nullPercent)
            row.emplace_back();
        else
            row.emplace_back(HexText(2 + 2 * (9 + rng() % 31), rng));
    }
    return row;
}

// Seeded, so the same arguments always give the same table.
TableSpec DictionaryTable(std::size_t rows, int nullPercent, unsigned seed) {
    TableSpec t{"slcb", DictionaryColumns(), {}};
    std::mt19937 rng(seed);
    t.rows.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r)
        t.rows.push_back(DictionaryRow(rng, nullPercent));
    return t;
}

struct Case {
    std::string name;
    TableSpec table;
};

// Lets googletest print a case by its name instead of dumping the whole table.
void PrintTo(const Case &c, std::ostream *out) {
    *out << c.name;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // A fixed seed keeps the random values of every case the same from run to run.
    std::mt19937 rng(7);
    cases.push_back({"EmptyTable", DictionaryTable(0, 0, 1)});
    cases.push_back({"OneRow", DictionaryTable(1, 0, 2)});

    TableSpec nulls{"slcb", DictionaryColumns(), {}};
    // 28 default-constructed cells, so every one is nullopt.
    nulls.rows.emplace_back(28);           // all NULL
    nulls.rows.emplace_back(28, Cell{""}); // all empty
    std::vector<Cell> mixed;
    for (int c = 0; c < 28; ++c)
        mixed.push_back(c % 3 == 0 ? Cell{} : c % 3 == 1 ? Cell{""} : Cell{HexText(40, rng)});
    nulls.rows.push_back(mixed);
    cases.push_back({"NullAndEmptyCells", nulls});

    // Memo values from inline through one long-value row to chains of pages, in both stored forms:
    // hex (one byte a character up to 1,024 characters) and CJK (two bytes a character).
    TableSpec memo{
        "slcb", {{"slc", ColumnKind::Text}, {"hex", ColumnKind::Memo}, {"cjk", ColumnKind::Memo}}, {}};
    for (std::size_t n : {0, 1, 2, 3, 254, 255, 256, 1024, 1025, 2000, 2038, 2039, 4000, 4076, 4077, 10000})
        memo.rows.push_back({std::to_string(n), HexText(n, rng), Repeat("汉", n)});
    cases.push_back({"MemoLengths", memo});

    TableSpec text{"slcb", {{"slc", ColumnKind::Text}, {"note", ColumnKind::Text}}, {}};
    for (const std::string &v : std::vector<std::string>{
             "", "a", "ab", "abc", Repeat("x", 255), Repeat("汉", 255), "ABC 中文缩写", "café",
             "\xEF\xBB\xBF"
             "abc",
             "\xEF\xBB\xBF", "He said \"hi\", then\nleft", "tab\there", "\xF0\x9F\x98\x80 smile", "Ωμέγα"})
        text.rows.push_back({v, v});
    cases.push_back({"TextValues", text});

    TableSpec wide{"slcb", DictionaryColumns(), {}};
    for (int r = 0; r < 5; ++r) {
        std::vector<Cell> row{"W" + std::to_string(r)};
        for (int c = 0; c < 27; ++c)
            row.emplace_back(HexText(static_cast<std::size_t>(150 + 40 * c + r), rng));
        wide.rows.push_back(row);
    }
    cases.push_back({"RowsTooWideForTheirMemos", wide});

    TableSpec small{"slcb", {{"k", ColumnKind::Text}}, {}};
    for (int r = 0; r < 2000; ++r)
        small.rows.push_back({std::to_string(r % 100)});
    cases.push_back({"ManySmallRows", small});

    // Non-ASCII letters and a space in both the table and column names.
    TableSpec named{"Abkürzungen 2", {{"Kürzel", ColumnKind::Text}, {"Erklärung", ColumnKind::Memo}}, {}};
    named.rows.push_back({"ca.", "circa"});
    named.rows.push_back({"z. B.", "zum Beispiel"});
    cases.push_back({"OtherTableName", named});

    // 1500 dictionary rows with about one cell in ten NULL.
    cases.push_back({"MorePagesThanAnInlineMapCovers", DictionaryTable(1500, 10, 3)});
    return cases;
}

// ---------------------------------------------------------------------------------------------------------
// The file's own structure, read without any reader: every page must be accounted for.

class PageImage {
  public:
    // Reads the whole file; Pages() ignores a trailing partial page, which EveryPageIsAccountedFor
    // rules out separately.
    explicit PageImage(const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::size_t Pages() const { return bytes_.size() / kPageSize; }
    const std::uint8_t *Page(std::size_t n) const {
        return reinterpret_cast<const std::uint8_t *>(bytes_.data()) + n * kPageSize;
    }
    std::size_t Size() const { return bytes_.size(); }
    // Little-endian reads; U32 builds on two U16 reads.
    static std::uint32_t U16(const std::uint8_t *p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }
    static std::uint32_t U32(const std::uint8_t *p) { return U16(p) | U16(p + 2) << 16; }

    // The bytes of the row a pointer (page << 8 | row) names.
    std::pair<const std::uint8_t *, std::size_t> Row(std::uint32_t pointer) const {
        const std::uint8_t *p = Page(pointer >> 8);
        std::uint32_t row = pointer & 0xFF;
        // The page keeps a two-byte offset per row from byte 14 on, with the low 13 bits giving
        // the row's start. Rows are laid down from the page's end, so row n ends where row n-1
        // begins and row 0 ends at the page's end.
        std::uint32_t start = U16(p + 14 + 2 * row) & 0x1FFF;
        std::uint32_t end = row == 0 ? kPageSize : U16(p + 14 + 2 * (row - 1)) & 0x1FFF;
        return {p + start, end - start};
    }

    // The pages a usage map lists; the bitmap pages it uses go to `bitmapPages`.
    std::vector<std::uint32_t> MapPages(std::uint32_t pointer, std::set<std::uint32_t> &bitmapPages) const {
        auto [map, size] = Row(pointer);
        std::vector<std::uint32_t> pages;
        if (map[0] == 0) {
            std::uint32_t start = U32(map + 1);
            for (std::uint32_t bit = 0; bit < (size - 5) * 8; ++bit)
                if (map[5 + bit / 8] >> (bit % 8) & 1)
                    pages.push_back(start + bit);
        } else {
            // One entry per four bytes after the type byte; a partial entry at the end is ignored.
            for (std::uint32_t k = 0; k < (size - 1) / 4; ++k) {
                std::uint32_t bitmap = U32(map + 1 + 4 * k);
                if (bitmap == 0)
                    continue;
                bitmapPages.insert(bitmap);
                EXPECT_EQ(Page(bitmap)[0], 0x05) << "bitmap page " << bitmap;
                for (std::uint32_t bit = 0; bit < (kPageSize - 4) * 8; ++bit)
                    if (Page(bitmap)[4 + bit / 8] >> (bit % 8) & 1)
                        pages.push_back(k * static_cast<std::uint32_t>(kPageSize - 4) * 8 + bit);
            }
        }
        return pages;
    }

  private:
    std::string bytes_;
};

// Checks one table's maps: its data pages are exactly the data pages it owns, each memo column's map
// lists long-value pages, and free-space maps only list pages of their own map.
void CheckTablePages(const PageImage &image, std::uint32_t definitionPage,
                     std::map<std::uint32_t, std::string> &owner, std::set<std::uint32_t> &mapRowPages,
                     std::set<std::uint32_t> &bitmapPages) {
    // The owner map and both sets are shared across calls, so a page claimed by both the catalog
    // and the user table is reported.
    const std::uint8_t *def = image.Page(definitionPage);
    ASSERT_EQ(def[0], 0x02) << "page " << definitionPage << " is not a table definition";
    auto claim = [&](const std::vector<std::uint32_t> &pages, const std::string &who) {
        for (std::uint32_t p : pages) {
            // Fatal, since a page past the end would be read out of bounds later.
            ASSERT_LT(p, image.Pages()) << who << " lists page " << p << " past the end of the file";
            EXPECT_TRUE(owner.emplace(p, who).second)
                << "page " << p << " is claimed by " << who << " and " << owner[p];
        }
    };
    auto subset = [](const std::vector<std::uint32_t> &part, const std::vector<std::uint32_t> &whole) {
        return std::all_of(part.begin(), part.end(), [&](std::uint32_t p) {
            return std::find(whole.begin(), whole.end(), p) != whole.end();
        });
    };
    // The definition's used-map and free-map row pointers; the pages holding those rows are
    // recorded so the final sweep treats them as accounted for.
    std::uint32_t used = PageImage::U32(def + 55), free = PageImage::U32(def + 59);
    mapRowPages.insert(used >> 8);
    mapRowPages.insert(free >> 8);
    std::vector<std::uint32_t> dataPages = image.MapPages(used, bitmapPages);
    // A page offered as free must also be one the table uses.
    EXPECT_TRUE(subset(image.MapPages(free, bitmapPages), dataPages)) << "table " << definitionPage;
    for (std::uint32_t p : dataPages) {
        EXPECT_EQ(image.Page(p)[0], 0x01) << "data page " << p;
        // Each data page names its table's definition page in bytes 4 to 7.
        EXPECT_EQ(PageImage::U32(image.Page(p) + 4), definitionPage)
            << "data page " << p << " has another owner";
    }
    claim(dataPages, "table " + std::to_string(definitionPage));

    // The long-value columns' list closes the definition: (column, used map, free map) entries, then FF FF.
    std::uint32_t length = PageImage::U32(def + 8);
    std::uint32_t columns = PageImage::U16(def + 45);
    std::uint32_t longColumns = 0;
    // The long columns are counted from the column descriptors' type bytes, matching either of the
    // two memo-like types.
    for (std::uint32_t c = 0; c < columns; ++c) {
        std::uint8_t type = def[63 + 25 * c];
        longColumns += type == 0x0C || type == 0x0B;
    }
    // Fatal, since the entry offsets below rely on the terminator being the definition's last two
    // bytes.
    ASSERT_EQ(PageImage::U16(def + length - 2), 0xFFFFu);
    for (std::uint32_t k = 0; k < longColumns; ++k) {
        const std::uint8_t *entry = def + length - 2 - 10 * (longColumns - k);
        std::uint32_t lvUsed = PageImage::U32(entry + 2), lvFree = PageImage::U32(entry + 6);
        mapRowPages.insert(lvUsed >> 8);
        mapRowPages.insert(lvFree >> 8);
        std::vector<std::uint32_t> lvPages = image.MapPages(lvUsed, bitmapPages);
        EXPECT_TRUE(subset(image.MapPages(lvFree, bitmapPages), lvPages));
        for (std::uint32_t p : lvPages)
            EXPECT_EQ(std::memcmp(image.Page(p) + 4, "LVAL", 4), 0) << "long-value page " << p;
        claim(lvPages, "column " + std::to_string(PageImage::U16(entry)) + " of table " +
                           std::to_string(definitionPage));
    }
}

// Returns 0 when the file cannot be opened or holds no such table; the caller's check for greater
// than 2 then fails.
std::uint32_t DefinitionPageOf(const std::string &file, const std::string &table) {
    MdbHandle *mdb = mdb_open(file.c_str(), MDB_NOFLAGS);
    if (!mdb)
        return 0;
    std::uint32_t page = 0;
    std::string name = table;
    if (MdbTableDef *t = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE)) {
        page = static_cast<std::uint32_t>(t->entry->table_pg);
        mdb_free_tabledef(t);
    }
    mdb_close(mdb);
    return page;
}

// ---------------------------------------------------------------------------------------------------------

class WrittenTable : public ::testing::TestWithParam<Case> {
  protected:
    // Each test gets a fresh file with the password "pw". A throw fails SetUp, and googletest then
    // skips the test body.
    void SetUp() override {
        file_ = dir_.File("t.mdb");
        WriteOptions options;
        options.password = "pw";
        ASSERT_NO_THROW(WriteDatabase(file_, GetParam().table, options));
    }
    const TableSpec &Table() const { return GetParam().table; }

    ScratchDir dir_;
    std::string file_;
};

TEST_P(WrittenTable, ReadsBackThroughLibmdb) {
    Readback seen = ReadWithLibmdb(file_, Table().name);
    ExpectSameRows(Table(), seen, Reader::Libmdb, "libmdb");
    // The count stored in the definition must equal the rows written, not just the rows fetched.
    EXPECT_EQ(seen.storedRowCount, Table().rows.size()) << "row count of the table definition";
}

TEST_P(WrittenTable, ReadsBackThroughMdbExport) {
    ExpectSameRows(Table(), ReadWithMdbExport(file_, Table().name), Reader::Libmdb, "mdb-export");
}

TEST_P(WrittenTable, ReadsBackThroughMdbReader) {
    if (!MdbReaderAvailable())
        GTEST_SKIP() << "node or mdb-reader not found (set LEXORA_MDB_READER_DIR)";
    MdbReaderView view = ReadWithMdbReader(file_, Table().name);
    // Only the user table is expected in the list the script prints.
    EXPECT_EQ(view.tableNames, std::vector<Cell>{Table().name});
    EXPECT_EQ(view.password, Cell{"pw"});
    ExpectSameRows(Table(), view.table, Reader::MdbReader, "mdb-reader");
}

TEST_P(WrittenTable, ToolsSeeAJet4FileListingTheTable) {
    EXPECT_EQ(RunCommand("mdb-ver " + ShellQuoted(file_)).out, "JET4\n");
    CommandResult tables = RunCommand("mdb-tables -1 " + ShellQuoted(file_));
    EXPECT_EQ(tables.exitCode, 0);
    // -1 prints one table per line, so only the user table may appear.
    EXPECT_EQ(tables.out, Table().name + "\n");
}

// Both tables' maps claim their pages, and map-row pages must be data pages. Everything else must
// be page 0 or 1, the two definitions, or a map-row or bitmap page.
TEST_P(WrittenTable, EveryPageIsAccountedFor) {
    PageImage image(file_);
    ASSERT_EQ(image.Size() % kPageSize, 0u);
    std::uint32_t userDefinition = DefinitionPageOf(file_, Table().name);
    // The user table's definition must come after the catalog's on page 2.
    ASSERT_GT(userDefinition, 2u);
    std::map<std::uint32_t, std::string> owner;
    std::set<std::uint32_t> mapRowPages, bitmapPages;
    CheckTablePages(image, 2, owner, mapRowPages, bitmapPages);
    CheckTablePages(image, userDefinition, owner, mapRowPages, bitmapPages);
    for (std::uint32_t p : mapRowPages)
        EXPECT_EQ(image.Page(p)[0], 0x01) << "usage maps on page " << p;
    // Left over: the header, the database-wide map, both definitions, the map rows' and bitmap pages.
    for (std::uint32_t p = 0; p < image.Pages(); ++p) {
        if (owner.count(p) || mapRowPages.count(p) || bitmapPages.count(p) || p == 2 || p == userDefinition)
            continue;
        EXPECT_TRUE(p == 0 || p == 1)
            << "page " << p << " (type " << int(image.Page(p)[0]) << ") belongs to nothing";
    }
    // The database-wide map marks the pages past the end of the file (within its 512) as unused.
    auto [global, size] = image.Row(1u << 8);
    ASSERT_EQ(size, 69u);
    for (std::uint32_t bit = 0; bit < 512; ++bit)
        EXPECT_EQ(global[5 + bit / 8] >> (bit % 8) & 1, bit >= image.Pages() ? 1 : 0) << "page " << bit;
}

// Test names come from the case names, which are plain identifiers as googletest requires.
INSTANTIATE_TEST_SUITE_P(Jet4Writer, WrittenTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &param) { return param.param.name; });

// ---------------------------------------------------------------------------------------------------------
// 100,000 dictionary rows, read back in full.

class LargeTable : public ::testing::Test {
  protected:
    // Written once and shared by the three tests, so 100,000 rows are generated and written only
    // once. Empty options mean no password.
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        table_ = new TableSpec(DictionaryTable(100000, 5, 11));
        WriteDatabase(dir_->File("large.mdb"), *table_, {});
    }
    // Deletes the table before the folder; the file goes with the folder.
    static void TearDownTestSuite() {
        delete table_;
        delete dir_;
    }
    static std::string File() { return dir_->File("large.mdb"); }

    static ScratchDir *dir_;
    static TableSpec *table_;
};
ScratchDir *LargeTable::dir_ = nullptr;
TableSpec *LargeTable::table_ = nullptr;

TEST_F(LargeTable, ReadsBackThroughLibmdb) {
    Readback seen = ReadWithLibmdb(File(), "slcb");
    ExpectSameRows(*table_, seen, Reader::Libmdb, "libmdb");
    EXPECT_EQ(seen.storedRowCount, 100000u);
}

TEST_F(LargeTable, ReadsBackThroughMdbExport) {
    ExpectSameRows(*table_, ReadWithMdbExport(File(), "slcb"), Reader::Libmdb, "mdb-export");
}

TEST_F(LargeTable, ReadsBackThroughMdbReader) {
    if (!MdbReaderAvailable())
        GTEST_SKIP() << "node or mdb-reader not found (set LEXORA_MDB_READER_DIR)";
    ExpectSameRows(*table_, ReadWithMdbReader(File(), "slcb").table, Reader::MdbReader, "mdb-reader");
}

// ---------------------------------------------------------------------------------------------------------
// The header page.

TEST(Jet4WriterHeader, HoldsTheFieldsReadersCheck) {
    ScratchDir dir;
    struct Variant {
        std::string password;
        double date;
    };
    for (const Variant &v : {Variant{"", 45000.25}, Variant{"Secr3t", 38881.518},
                             Variant{"密码abc", 46000.75}, Variant{"twenty-characters-xy", 44000.5}}) {
        // Every variant rewrites the same path.
        std::string file = dir.File("h.mdb");
        WriteOptions options;
        options.password = v.password;
        options.creationDate = v.date;
        ASSERT_NO_THROW(WriteDatabase(file, DictionaryTable(3, 0, 5), options));
        PageImage image(file);
        std::vector<std::uint8_t> page0(image.Page(0), image.Page(0) + kPageSize);
        // Parsed from a copy of page 0, because the next step unmasks that copy in place.
        HeaderInfo info = ParseHeader(page0);
        EXPECT_EQ(info.format, Format::Jet4);
        EXPECT_EQ(info.codePage, 1252);
        EXPECT_EQ(info.dbKey, 0u);
        EXPECT_EQ(info.creationDate, v.date);
        EXPECT_EQ(info.password, Utf16FromUtf8(v.password));
        // Applies the header's RC4 mask to the masked region so the plain field below can be read;
        // the parse above already read from the masked bytes.
        Rc4(kHeaderMaskKey, std::span(page0).subspan(kMaskedOffset, kMaskedLength));
        EXPECT_EQ(PageImage::U16(page0.data() + kSortOrderOffset), 0x0409u);
        if (MdbReaderAvailable()) {
            // An empty password is expected to come back as NULL, not as an empty string.
            EXPECT_EQ(ReadWithMdbReader(file, "slcb").password,
                      v.password.empty() ? Cell{} : Cell{v.password});
        }
    }
}

TEST(Jet4WriterHeader, DefaultCreationDateIsNow) {
    ScratchDir dir;
    std::string file = dir.File("now.mdb");
    ASSERT_NO_THROW(WriteDatabase(file, DictionaryTable(1, 0, 5), {}));
    PageImage image(file);
    HeaderInfo info = ParseHeader(std::span(image.Page(0), kPageSize));
    // The creation date counts days. Unix time is turned into days and shifted by the constant
    // below, with one day of slack.
    double daysSince1970 = static_cast<double>(std::time(nullptr)) / 86400.0;
    EXPECT_NEAR(info.creationDate, 25569.0 + daysSince1970, 1.0); // local time: within a day of UTC
}

// ---------------------------------------------------------------------------------------------------------
// Refusals: a clear error, and a file already at the path is left as it was.

TEST(Jet4WriterErrors, RefusesBadTablesAndLeavesTheFileAlone) {
    struct Bad {
        std::string what;
        std::function<void(TableSpec &, WriteOptions &)> spoil;
        std::string message; // part of the error
    };
    // Each case spoils a three-row dictionary table or the options and names a part of the
    // expected message. Example: row index 1 loses one of its 28 cells, so the message says row 2
    // has 27. Index 5 of row index 2 is the column qc5.
    const std::vector<Bad> cases{
        {"row with a cell too few", [](TableSpec &t, WriteOptions &) { t.rows[1].pop_back(); },
         "row 2 has 27 cells"},
        {"text of 256 characters", [](TableSpec &t, WriteOptions &) { t.rows[0][0] = Repeat("汉", 256); },
         "at most 255"},
        {"malformed UTF-8", [](TableSpec &t, WriteOptions &) { t.rows[2][5] = std::string("ab\xC3(", 4); },
         "row 3, column 'qc5'"},
        {"U+FEFF first with a character ending in 00",
         [](TableSpec &t, WriteOptions &) {
             t.rows[0][3] = "\xEF\xBB\xBF"
                            "\xE4\xB8\x80";
         },
         "U+FEFF"},
        {"empty table name", [](TableSpec &t, WriteOptions &) { t.name.clear(); }, "table name is empty"},
        {"catalog's own name", [](TableSpec &t, WriteOptions &) { t.name = "msysobjects"; }, "catalog"},
        {"column name twice", [](TableSpec &t, WriteOptions &) { t.columns[2].name = "SLC"; },
         "appears twice"},
        {"dot in a name", [](TableSpec &t, WriteOptions &) { t.columns[1].name = "a.b"; }, "may not hold"},
        {"name of 65 characters", [](TableSpec &t, WriteOptions &) { t.name = Repeat("n", 65); }, "64"},
        {"no columns",
         [](TableSpec &t, WriteOptions &) {
             t.columns.clear();
             t.rows.clear();
         },
         "no columns"},
        {"definition too large for a page",
         [](TableSpec &t, WriteOptions &) {
             t.rows.clear();
             t.columns.clear();
             // 200 memo column definitions, too many for one page; the rows are cleared so only
             // the definition is at fault.
             for (int c = 0; c < 200; ++c)
                 t.columns.push_back({"column number " + std::to_string(c), ColumnKind::Memo});
         },
         "does not fit in one page"},
        {"row too wide for a page",
         [](TableSpec &t, WriteOptions &) {
             // Nine more text columns of 255 three-byte characters each; the first row is then too
             // long for a data page.
             for (int c = 0; c < 9; ++c) {
                 t.columns.push_back({"wide" + std::to_string(c), ColumnKind::Text});
                 for (auto &row : t.rows)
                     row.push_back(Repeat("汉", 255));
             }
         },
         "row 1 is too long for a data page"},
        {"password of 21 characters", [](TableSpec &, WriteOptions &o) { o.password = Repeat("p", 21); },
         "at most 20"},
        {"creation date not a number", [](TableSpec &, WriteOptions &o) { o.creationDate = std::nan(""); },
         "not a number"},
    };
    ScratchDir dir;
    std::string file = dir.File("keep.mdb");
    for (const Bad &bad : cases) {
        { std::ofstream(file) << "precious"; }
        TableSpec table = DictionaryTable(3, 0, 9);
        WriteOptions options;
        bad.spoil(table, options);
        try {
            WriteDatabase(file, table, options);
            ADD_FAILURE() << bad.what << ": no error";
        } catch (const WriteError &e) {
            EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos)
                << bad.what << ": " << e.what();
        }
        // The refused write must leave the earlier file byte for byte.
        std::ifstream in(file);
        std::string left((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(left, "precious") << bad.what;
    }
}

TEST(Jet4WriterErrors, UnwritablePathGivesAnError) {
    ScratchDir dir;
    // The parent folder does not exist, and the error message must contain the full path.
    std::string file = dir.File("no-such-folder/x.mdb");
    try {
        WriteDatabase(file, DictionaryTable(1, 0, 1), {});
        ADD_FAILURE() << "no error";
    } catch (const WriteError &e) {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace lexora::jet4
