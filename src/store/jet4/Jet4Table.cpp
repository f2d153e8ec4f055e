#include "store/jet4/Jet4Table.h"

#include "store/jet4/Jet4Bytes.h"
#include "store/jet4/Jet4Check.h"
#include "store/jet4/Jet4Header.h"
#include "text/GbkText.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>

namespace lexora::jet4 {
namespace {

constexpr std::uint8_t kTypeByte = 0x02;
constexpr std::uint32_t kMemoKindMask = 0xC0000000;
// libmdb converts into buffers of its bind size (64 KiB as our reader sets it, one byte kept for the
// terminating zero) and object names into 256 bytes; longer texts come back cut.
constexpr std::size_t kMaxValueBytes = (1 << 16) - 2;
constexpr std::size_t kMaxNameBytes = 255;

[[noreturn]] void Unsupported(const std::string &why) {
    throw UnsupportedTable(why);
}

// The file's pages, read in blocks and decoded, kept in a small direct-mapped cache: the table's data
// pages are visited in order and its long values lie near them. A page's bytes stay valid until the next
// call of Page(); nothing the walk passed is trusted without its bounds.
class BlockPages final : public PageSource {
  public:
    BlockPages(const PageSource &source, std::uint32_t dbKey) : source_(source), dbKey_(dbKey) {}
    std::uint32_t PageCount() const override { return source_.PageCount(); }
    bool ReadPage(std::uint32_t n, std::uint8_t *out) const override {
        if (n >= PageCount())
            return false;
        const std::uint8_t *p = Load(n);
        if (!p)
            return false;
        std::memcpy(out, p, kPageSize);
        return true;
    }
    const std::uint8_t *Page(std::uint32_t n) const {
        if (n == 0 || n >= PageCount())
            throw DamageError("page " + std::to_string(n) + " is outside the file");
        const std::uint8_t *p = Load(n);
        if (!p)
            throw DamageError("page " + std::to_string(n) + " cannot be read");
        return p;
    }

  private:
    static constexpr std::uint32_t kBlockPages = 32;
    static constexpr std::size_t kSlots = 32; // 4 MiB

    const std::uint8_t *Load(std::uint32_t n) const {
        const std::uint32_t block = n / kBlockPages;
        Slot &slot = slots_[block % kSlots];
        if (!slot.bytes || slot.block != block) {
            if (!slot.bytes)
                slot.bytes = std::make_unique<std::uint8_t[]>(kBlockPages * kPageSize);
            slot.block = ~0u;
            const std::uint32_t first = block * kBlockPages;
            const std::uint32_t count = std::min(kBlockPages, PageCount() - first);
            if (!source_.ReadPages(first, count, slot.bytes.get()))
                return nullptr;
            for (std::uint32_t i = 0; dbKey_ != 0 && i < count; ++i) {
                if (first + i == 0)
                    continue;
                std::uint32_t k = dbKey_ ^ (first + i);
                std::array<std::uint8_t, 4> key{
                    static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                    static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 24)};
                Rc4(key, std::span<std::uint8_t>(slot.bytes.get() + static_cast<std::size_t>(i) * kPageSize,
                                                 kPageSize));
            }
            slot.block = block;
        }
        return slot.bytes.get() + static_cast<std::size_t>(n % kBlockPages) * kPageSize;
    }

    struct Slot {
        std::uint32_t block = ~0u;
        std::unique_ptr<std::uint8_t[]> bytes;
    };
    const PageSource &source_;
    std::uint32_t dbKey_;
    mutable std::array<Slot, kSlots> slots_;
};

using Image = BlockPages;

struct Span {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
};

// Row `row` of data page `page` whose bytes are p, or an empty span for a deleted one.
Span RowIn(const std::uint8_t *p, std::uint32_t page, std::size_t row, bool *deleted) {
    std::size_t rows = U16(p + 12);
    if (p[0] != kPageData || row >= rows || kRowOffsetsStart + 2 * rows > kPageSize)
        throw DamageError("row " + std::to_string(row) + " of page " + std::to_string(page) + " is missing");
    std::uint16_t entry = U16(p + kRowOffsetsStart + 2 * row);
    *deleted = (entry & kRowDeleted) != 0;
    if (*deleted)
        return {};
    if (entry & kRowOverflow)
        Unsupported("a row of page " + std::to_string(page) + " was moved to another page");
    std::size_t start = entry & kRowOffsetMask;
    std::size_t end = row == 0 ? kPageSize : (U16(p + kRowOffsetsStart + 2 * (row - 1)) & kRowOffsetMask);
    if (start < kRowOffsetsStart + 2 * rows || start >= end || end > kPageSize)
        throw DamageError("row " + std::to_string(row) + " of page " + std::to_string(page) +
                          " lies outside its page");
    return {p + start, end - start};
}

// The same on a page of the cache: valid until the next page is asked for.
Span RowOf(const Image &image, std::uint32_t page, std::size_t row, bool *deleted) {
    return RowIn(image.Page(page), page, row, deleted);
}

bool AllAscii(const std::uint8_t *p, std::size_t n) {
    std::size_t i = 0;
    std::uint64_t any = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        any |= w;
    }
    for (; i < n; ++i)
        any |= p[i];
    return (any & 0x8080808080808080ull) == 0;
}

// The UTF-8 of a stored text as libmdb gives it, appended to *out (nullptr: only checked). "Compressed"
// text starts with FF FE; after it a zero byte where a character would begin switches between one byte
// and two bytes a character, and it starts with one.
void TextToUtf8(const std::uint8_t *p, std::size_t n, std::string *out) {
    std::size_t produced = 0;
    auto unit = [&](std::uint32_t u) {
        if (u == 0 || (u >= 0xD800 && u < 0xE000))
            Unsupported("a text holds a character libmdb does not convert");
        produced += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (out)
            text::AppendUtf8(static_cast<char32_t>(u), *out);
    };
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        bool narrow = true;
        std::size_t i = 2;
        while (i < n) {
            if (p[i] == 0) {
                narrow = !narrow;
                ++i;
            } else if (narrow) {
                const void *zero = std::memchr(p + i, 0, n - i);
                std::size_t end =
                    zero ? static_cast<std::size_t>(static_cast<const std::uint8_t *>(zero) - p) : n;
                if (AllAscii(p + i, end - i)) {
                    produced += end - i;
                    if (out)
                        out->append(reinterpret_cast<const char *>(p + i), end - i);
                } else {
                    for (std::size_t k = i; k < end; ++k)
                        unit(p[k]);
                }
                i = end;
            } else {
                if (i + 1 >= n)
                    Unsupported("a text ends in half a character");
                unit(U16(p + i));
                i += 2;
            }
        }
    } else {
        if (n % 2)
            Unsupported("a text ends in half a character");
        for (std::size_t i = 0; i < n; i += 2)
            unit(U16(p + i));
    }
    if (produced > kMaxValueBytes)
        Unsupported("a value is longer than libmdb reads whole");
}

struct Cell {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
    bool present = false;
};

// One table's layout and the order its columns are given in.
struct Table {
    TableLayout layout;
    std::vector<std::size_t> order; // definition indexes, by column number
    std::vector<std::string> names; // in that order
};

Table ReadLayout(const Image &image, std::uint32_t definitionPage, TableShape *shape) {
    Table t;
    *shape = CheckTable(image, 0, definitionPage, &t.layout);
    const auto &columns = t.layout.columns;
    t.order.resize(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        t.order[i] = i;
    std::stable_sort(t.order.begin(), t.order.end(),
                     [&](std::size_t a, std::size_t b) { return columns[a].number < columns[b].number; });
    // The names follow the column entries, in their order: a byte count, then the stored text.
    std::vector<std::string> byDefinition(columns.size());
    const auto &d = t.layout.definition;
    std::size_t at = t.layout.namesAt;
    for (auto &name : byDefinition) {
        if (at + 2 > d.size() || at + 2 + U16(&d[at]) > d.size())
            Unsupported("the column names do not fit in the table definition");
        std::size_t n = U16(&d[at]);
        TextToUtf8(&d[at + 2], n, &name);
        if (name.size() > kMaxNameBytes)
            Unsupported("a column name is longer than libmdb reads whole");
        at += 2 + n;
    }
    for (std::size_t i : t.order)
        t.names.push_back(byDefinition[i]);
    return t;
}

// Splits a row into its cells (by definition index). The walk has passed the row; this repeats the
// bounds it relies on.
void CrackRow(const Span &row, const TableLayout &t, std::vector<Cell> &cells) {
    auto bad = [] { throw DamageError("a row does not fit its table"); };
    const std::uint8_t *r = row.data;
    const std::size_t length = row.size, columns = t.columns.size();
    const std::size_t bitmap = (columns + 7) / 8, varCount = t.varColumns;
    const std::size_t tail = bitmap + 2 + 2 * varCount + 2;
    if (length < 2 + tail || U16(r) != columns)
        bad();
    const std::uint8_t *nulls = r + length - bitmap;
    auto offset = [&](std::size_t i) {
        return static_cast<std::size_t>(U16(r + length - bitmap - 4 - 2 * i));
    };
    const std::size_t eod = offset(varCount);
    if (eod > length - tail)
        bad();
    cells.resize(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        const ColumnLayout &c = t.columns[i];
        Cell &cell = cells[i];
        cell.present = (nulls[c.number / 8] >> (c.number % 8)) & 1;
        if (c.fixed) {
            std::size_t start = 2 + static_cast<std::size_t>(c.fixedOffset);
            if (start + c.size > length)
                bad();
            cell.data = r + start;
            cell.size = cell.present ? c.size : 0;
        } else {
            std::size_t start = offset(c.varIndex);
            std::size_t end = c.varIndex + 1u < varCount ? offset(c.varIndex + 1u) : eod;
            if (start > end || end > eod)
                bad();
            cell.data = r + start;
            cell.size = cell.present ? end - start : 0;
        }
    }
}

// A memo value: the bytes it stands for (gathered into scratch when chained).
Span MemoBytes(const Image &image, const Cell &cell, std::string &scratch) {
    if (cell.size < kMemoHeaderSize)
        throw DamageError("a long value is cut short");
    std::uint32_t word = U32(cell.data);
    std::size_t length = word & kMemoLengthMask;
    std::uint32_t pointer = U32(cell.data + 4);
    bool deleted = false;
    switch (word & kMemoKindMask) {
    case kMemoInline:
        if (length != cell.size - kMemoHeaderSize)
            Unsupported("an inline long value's length differs from its place");
        return {cell.data + kMemoHeaderSize, length};
    case kMemoOneRow: {
        Span row = RowOf(image, pointer >> 8, pointer & 0xFF, &deleted);
        if (deleted || row.size != length)
            Unsupported("a long value's length differs from its long-value row");
        return row;
    }
    case 0: {
        if (pointer == 0)
            Unsupported("a chained long value has no first piece");
        scratch.clear();
        // The walk has checked the chain: no row used twice, the pieces adding up to the length.
        while (pointer != 0) {
            Span piece = RowOf(image, pointer >> 8, pointer & 0xFF, &deleted);
            if (deleted || piece.size < 4 || scratch.size() + piece.size - 4 > length)
                throw DamageError("a long value's chain does not match its length");
            scratch.append(reinterpret_cast<const char *>(piece.data + 4), piece.size - 4);
            pointer = U32(piece.data);
        }
        if (scratch.size() != length)
            throw DamageError("a long value's chain does not match its length");
        return {reinterpret_cast<const std::uint8_t *>(scratch.data()), scratch.size()};
    }
    default:
        throw DamageError("a long value of an unknown kind");
    }
}

// Visits every live row of the table's pages in order.
template <typename F> void EachRow(const Image &image, const TableLayout &t, F &&visit) {
    std::vector<Cell> cells;
    // The rows' cells point into this copy while their long values are read from other pages.
    std::array<std::uint8_t, kPageSize> page;
    for (std::uint32_t n : t.dataPages) {
        std::memcpy(page.data(), image.Page(n), kPageSize);
        std::size_t rows = U16(page.data() + 12);
        for (std::size_t r = 0; r < rows; ++r) {
            bool deleted = false;
            Span row = RowIn(page.data(), n, r, &deleted);
            if (deleted)
                continue;
            CrackRow(row, t, cells);
            visit(cells);
        }
    }
}

std::int64_t FixedInteger(const Cell &cell, const ColumnLayout &c) {
    if (!cell.present || cell.size != c.size)
        Unsupported("a catalog row lacks its number or type");
    if (c.type == kTypeLong && c.size == 4)
        return static_cast<std::int32_t>(U32(cell.data));
    if (c.type == kTypeInt && c.size == 2)
        return static_cast<std::int16_t>(U16(cell.data));
    Unsupported("the catalog's number or type column is of another type");
}

// The definition page of the first table of that name the catalog lists, as libmdb finds it.
std::uint32_t FindTable(const Image &image, const std::string &name, bool tableProperties) {
    TableShape shape;
    Table catalog;
    try {
        catalog = ReadLayout(image, kCatalogDefinitionPage, &shape);
    } catch (const DamageError &e) {
        throw DamageError(std::string("its catalog: ") + e.what());
    }
    auto column = [&](const char *wanted) {
        for (std::size_t i = 0; i < catalog.order.size(); ++i)
            if (text::AsciiLower(catalog.names[i]) == wanted)
                return catalog.order[i];
        Unsupported(std::string("the catalog has no column ") + wanted);
    };
    // libmdb reads no table from a catalog without all five of these columns.
    const std::size_t id = column("id"), nameColumn = column("name"), type = column("type");
    column("flags");
    const std::size_t properties = column("lvprop");
    const auto &cols = catalog.layout.columns;
    if (cols[nameColumn].type != kTypeText)
        Unsupported("the catalog's names are not text");
    const std::string wanted = text::AsciiLower(name);
    std::uint32_t found = 0;
    std::string text;
    EachRow(image, catalog.layout, [&](std::vector<Cell> &cells) {
        if (found)
            return;
        std::int64_t kind = FixedInteger(cells[type], cols[type]);
        std::int64_t number = FixedInteger(cells[id], cols[id]);
        if (!cells[nameColumn].present)
            Unsupported("a catalog row lacks its name");
        // libmdb parses the properties it keeps for every table; we leave a file that has them to it.
        if (!tableProperties && kind == kObjectTable && cells[properties].present &&
            cells[properties].size > 0)
            Unsupported("the catalog keeps properties of a table");
        text.clear();
        TextToUtf8(cells[nameColumn].data, cells[nameColumn].size, &text);
        if (kind == kObjectTable && text.size() <= kMaxNameBytes && text::AsciiLower(text) == wanted)
            found = static_cast<std::uint32_t>(number) & 0x00FFFFFFu;
    });
    if (!found)
        throw NoSuchTable("no table " + name);
    return found;
}

class RowDecoder final {
  public:
    RowDecoder(const Image &image, const Table &table) : image_(image), table_(table) {
        for (std::size_t k = 0; k < table.order.size(); ++k) {
            const ColumnLayout &c = table.layout.columns[table.order[k]];
            const std::uint8_t type = c.type;
            bool integer = (type == kTypeByte && c.size == 1) || (type == kTypeInt && c.size == 2) ||
                           (type == kTypeLong && c.size == 4);
            if (type != kTypeText && type != kTypeMemo && !(integer && c.fixed))
                Unsupported("column '" + table.names[k] + "' is of type " + std::to_string(type) +
                            ", which only libmdb reads");
        }
    }

    // Fills out (nullptr: only checks that every value can be read).
    void Decode(const std::vector<Cell> &cells, std::vector<std::string> *out) {
        const auto &order = table_.order;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const Cell &cell = cells[order[k]];
            std::string *value = out ? &(*out)[k] : nullptr;
            if (value)
                value->clear();
            if (!cell.present || cell.size == 0)
                continue;
            const std::uint8_t type = table_.layout.columns[order[k]].type;
            if (type == kTypeText) {
                TextToUtf8(cell.data, cell.size, value);
            } else if (type != kTypeMemo) {
                // Whole numbers as libmdb prints them: a byte unsigned, the others signed.
                if (value) {
                    std::int64_t number = type == kTypeByte  ? cell.data[0]
                                          : type == kTypeInt ? static_cast<std::int16_t>(U16(cell.data))
                                                             : static_cast<std::int32_t>(U32(cell.data));
                    char digits[24];
                    auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
                    value->assign(digits, end);
                }
            } else {
                Span bytes = MemoBytes(image_, cell, scratch_);
                TextToUtf8(bytes.data, bytes.size, value);
            }
        }
    }

  private:
    const Image &image_;
    const Table &table_;
    std::string scratch_;
};

} // namespace

void ReadTableRows(const PageSource &pages, std::uint32_t dbKey, const std::string &name,
                   const std::function<void(const std::vector<std::string> &)> &onColumns,
                   const std::function<void(std::vector<std::string> &)> &onRow, const ReadOptions &options) {
    const Image image(pages, dbKey);
    std::uint32_t page = FindTable(image, name, options.tableProperties);
    TableShape shape;
    const Table table = ReadLayout(image, page, &shape);
    RowDecoder decoder(image, table);
    auto checkCount = [&](std::size_t rows) {
        if (rows != shape.rows)
            throw DamageError("only " + std::to_string(rows) + " of the " + std::to_string(shape.rows) +
                              " rows its table definition counts can be read");
    };
    if (options.checkFirst) {
        // Everything libmdb would read otherwise is found before the first row is given.
        std::size_t rows = 0;
        EachRow(image, table.layout, [&](std::vector<Cell> &cells) {
            decoder.Decode(cells, nullptr);
            ++rows;
        });
        checkCount(rows);
    }
    onColumns(table.names);
    std::vector<std::string> values(table.order.size());
    std::size_t rows = 0;
    EachRow(image, table.layout, [&](std::vector<Cell> &cells) {
        decoder.Decode(cells, &values);
        onRow(values);
        ++rows;
    });
    checkCount(rows);
}

} // namespace lexora::jet4
