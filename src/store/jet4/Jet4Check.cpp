#include "store/jet4/Jet4Check.h"

#include "store/jet4/Jet4Bytes.h"
#include "store/jet4/Jet4Header.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <unistd.h>
#include <unordered_set>

namespace lexora::jet4 {
namespace {

constexpr std::uint8_t kPageDefinition = 0x02;
constexpr std::uint8_t kPageBitmap = 0x05;
constexpr std::size_t kColumnEntrySize = 25;
constexpr std::size_t kRealIndexEntrySize = 12;
constexpr std::size_t kDefinitionHeader = 63;
constexpr std::size_t kMaxDefinitionPages = 64;

using Page = std::array<std::uint8_t, kPageSize>;

[[noreturn]] void Damaged(const std::string &why) {
    throw DamageError(why);
}

std::string PointerText(std::uint32_t pointer) {
    return "page " + std::to_string(pointer >> 8) + " row " + std::to_string(pointer & 0xFF);
}

// Decoded pages, with a small cache: rows of one page are visited together, long values in bursts.
class Pages final {
  public:
    Pages(const PageSource &source, std::uint32_t dbKey) : source_(source), dbKey_(dbKey) {}

    std::uint32_t Count() const { return source_.PageCount(); }

    const Page &Get(std::uint32_t n, const char *what) {
        if (n == 0 || n >= source_.PageCount())
            Damaged(std::string(what) + " is on page " + std::to_string(n) + ", outside the file's " +
                    std::to_string(source_.PageCount()) + " pages");
        Slot &slot = slots_[n % slots_.size()];
        if (slot.page && slot.number == n)
            return *slot.page;
        if (!slot.page)
            slot.page = std::make_unique<Page>();
        slot.number = 0;
        if (!source_.ReadPage(n, slot.page->data()))
            Damaged("page " + std::to_string(n) + " cannot be read");
        if (dbKey_ != 0) {
            std::uint32_t k = dbKey_ ^ n;
            std::array<std::uint8_t, 4> key{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                            static_cast<std::uint8_t>(k >> 16),
                                            static_cast<std::uint8_t>(k >> 24)};
            Rc4(key, *slot.page);
        }
        slot.number = n;
        return *slot.page;
    }

  private:
    struct Slot {
        std::uint32_t number = 0;
        std::unique_ptr<Page> page;
    };
    const PageSource &source_;
    std::uint32_t dbKey_;
    std::array<Slot, 64> slots_;
};

struct RowSpan {
    std::size_t start = 0, end = 0;
    std::uint16_t flags = 0;
};

// Row `row` of a data page; bounds are checked for rows that are not deleted.
RowSpan RowOf(const Page &page, std::uint32_t number, std::size_t row) {
    std::size_t rows = U16(&page[12]);
    if (kRowOffsetsStart + 2 * rows > kPageSize)
        Damaged("page " + std::to_string(number) + " claims " + std::to_string(rows) + " rows");
    if (row >= rows)
        Damaged(PointerText(static_cast<std::uint32_t>(number << 8 | row)) + " does not exist");
    std::uint16_t entry = U16(&page[kRowOffsetsStart + 2 * row]);
    RowSpan span;
    span.flags = entry & (kRowDeleted | kRowOverflow);
    span.start = entry & kRowOffsetMask;
    span.end = row == 0 ? kPageSize : (U16(&page[kRowOffsetsStart + 2 * (row - 1)]) & kRowOffsetMask);
    if (!(span.flags & kRowDeleted) &&
        (span.start < kRowOffsetsStart + 2 * rows || span.start >= span.end || span.end > kPageSize))
        Damaged("row " + std::to_string(row) + " of page " + std::to_string(number) +
                " lies outside its page");
    return span;
}

using Column = ColumnLayout;

struct Definition {
    std::uint32_t rows = 0;
    std::uint32_t usedMap = 0, freeMap = 0;
    std::uint16_t varColumns = 0;
    std::vector<Column> columns;
    std::vector<std::uint8_t> bytes;
    std::size_t namesAt = 0;
};

bool KnownType(std::uint8_t type) {
    return type >= 0x01 && type <= 0x12 && type != 0x0D && type != 0x0E;
}
bool VariableType(std::uint8_t type) {
    return type == kTypeText || type == kTypeMemo || type == kTypeOle || type == kTypeBinary;
}

Definition ReadDefinition(Pages &pages, std::uint32_t first) {
    // A long definition continues on further pages (offset 4 of each names the next).
    std::vector<std::uint8_t> d;
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t n = first;
    while (n != 0) {
        if (!seen.insert(n).second || seen.size() > kMaxDefinitionPages)
            Damaged("the table definition's pages lead round in a circle");
        const Page &p = pages.Get(n, "the table definition");
        if (p[0] != kPageDefinition)
            Damaged("page " + std::to_string(n) + " should hold the table definition but is of type " +
                    std::to_string(p[0]));
        if (d.empty())
            d.assign(p.begin(), p.end());
        else
            d.insert(d.end(), p.begin() + 8, p.end());
        n = U32(&p[4]);
    }
    Definition def;
    std::size_t length = U32(&d[8]);
    if (length < kDefinitionHeader || length > d.size())
        Damaged("the table definition's length " + std::to_string(length) + " does not fit its pages");
    def.rows = U32(&d[16]);
    def.varColumns = U16(&d[43]);
    std::size_t columns = U16(&d[45]);
    std::size_t realIndexes = U32(&d[51]);
    def.usedMap = U32(&d[55]);
    def.freeMap = U32(&d[59]);
    if (columns == 0 || columns > 255 || def.varColumns > columns)
        Damaged("the table definition lists " + std::to_string(columns) + " columns, " +
                std::to_string(def.varColumns) + " of variable length");
    if (realIndexes > 1000)
        Damaged("the table definition lists " + std::to_string(realIndexes) + " indexes");
    std::size_t at = kDefinitionHeader + realIndexes * kRealIndexEntrySize;
    if (at + columns * kColumnEntrySize > length)
        Damaged("the table definition's columns do not fit in it");
    std::vector<bool> numbers(columns), varIndexes(def.varColumns);
    for (std::size_t i = 0; i < columns; ++i, at += kColumnEntrySize) {
        const std::uint8_t *e = &d[at];
        Column c;
        c.type = e[0];
        c.number = U16(e + 5);
        c.varIndex = U16(e + 7);
        c.fixed = (e[15] & kColumnFixed) != 0;
        c.fixedOffset = U16(e + 21);
        c.size = U16(e + 23);
        std::string which = "column " + std::to_string(i + 1);
        if (!KnownType(c.type))
            Damaged(which + " has the unknown type " + std::to_string(c.type));
        if (c.fixed == VariableType(c.type))
            Damaged(which + " is marked " + (c.fixed ? "fixed" : "variable") + " but its type is not");
        if (c.number >= columns || numbers[c.number])
            Damaged(which + " has the number " + std::to_string(c.number) + ", out of order");
        numbers[c.number] = true;
        if (!c.fixed) {
            if (c.varIndex >= def.varColumns || varIndexes[c.varIndex])
                Damaged(which + " has the variable index " + std::to_string(c.varIndex) + ", out of order");
            varIndexes[c.varIndex] = true;
        }
        def.columns.push_back(c);
    }
    for (bool used : varIndexes)
        if (!used)
            Damaged("the table definition's variable columns do not match their count");
    def.namesAt = at;
    d.resize(length);
    def.bytes = std::move(d);
    return def;
}

// The pages a usage map (a row pointer) lists, ascending.
std::vector<std::uint32_t> MapPages(Pages &pages, std::uint32_t pointer, const char *what, bool mayBeEmpty) {
    const Page &p = pages.Get(pointer >> 8, what);
    if (p[0] != kPageData)
        Damaged(std::string(what) + " at " + PointerText(pointer) + " is not on a data page");
    std::size_t rows = U16(&p[12]), index = pointer & 0xFF;
    std::vector<std::uint32_t> listed;
    if (mayBeEmpty && index < rows && kRowOffsetsStart + 2 * rows <= kPageSize) {
        // An empty map is a row of no bytes.
        std::size_t start = U16(&p[kRowOffsetsStart + 2 * index]) & kRowOffsetMask;
        std::size_t end =
            index == 0 ? kPageSize : (U16(&p[kRowOffsetsStart + 2 * (index - 1)]) & kRowOffsetMask);
        if (start == end)
            return listed;
    }
    RowSpan span = RowOf(p, pointer >> 8, index);
    if (span.flags)
        Damaged(std::string(what) + " at " + PointerText(pointer) + " is deleted");
    std::vector<std::uint8_t> row(p.begin() + static_cast<std::ptrdiff_t>(span.start),
                                  p.begin() + static_cast<std::ptrdiff_t>(span.end));
    const std::uint32_t limit = pages.Count();
    auto add = [&](std::uint64_t page) {
        if (page >= limit)
            Damaged(std::string(what) + " lists page " + std::to_string(page) + ", beyond the file's end (" +
                    std::to_string(limit) + " pages): the file is cut short or damaged");
        listed.push_back(static_cast<std::uint32_t>(page));
    };
    if (row.empty())
        Damaged(std::string(what) + " is empty");
    if (row[0] == 0) {
        if (row.size() < 5)
            Damaged(std::string(what) + " is too short");
        std::uint64_t start = U32(&row[1]);
        for (std::size_t byte = 5; byte < row.size(); ++byte)
            for (int bit = 0; bit < 8; ++bit)
                if (row[byte] & (1u << bit))
                    add(start + (byte - 5) * 8 + static_cast<std::uint64_t>(bit));
    } else if (row[0] == 1) {
        std::unordered_set<std::uint32_t> bitmaps;
        for (std::size_t k = 0; 1 + 4 * k + 4 <= row.size(); ++k) {
            std::uint32_t b = U32(&row[1 + 4 * k]);
            if (b == 0)
                continue;
            if (!bitmaps.insert(b).second)
                Damaged(std::string(what) + " names bitmap page " + std::to_string(b) + " twice");
            Page bitmap = pages.Get(b, "a usage bitmap");
            if (bitmap[0] != kPageBitmap)
                Damaged("page " + std::to_string(b) + " should be a usage bitmap");
            for (std::size_t byte = 4; byte < kPageSize; ++byte)
                for (int bit = 0; bit < 8; ++bit)
                    if (bitmap[byte] & (1u << bit))
                        add(static_cast<std::uint64_t>(k) * kBitmapPagePages + (byte - 4) * 8 +
                            static_cast<std::uint64_t>(bit));
        }
    } else {
        Damaged(std::string(what) + " has the unknown kind " + std::to_string(row[0]));
    }
    return listed;
}

class TableWalk final {
  public:
    TableWalk(Pages &pages, std::uint32_t definitionPage, const Definition &def)
        : pages_(pages), definitionPage_(definitionPage), def_(def) {
        fileBytes_ = static_cast<std::uint64_t>(pages.Count()) * kPageSize;
        for (const Column &c : def_.columns)
            if (!c.fixed)
                byVarIndex_.push_back(nullptr);
        for (const Column &c : def_.columns)
            if (!c.fixed)
                byVarIndex_[c.varIndex] = &c;
    }

    void DataPage(std::uint32_t n) {
        Page page = pages_.Get(n, "a data page of the table");
        if (page[0] != kPageData || U32(&page[4]) != definitionPage_)
            Damaged("the table's usage map lists page " + std::to_string(n) +
                    ", which is not one of its data pages");
        std::size_t rows = U16(&page[12]);
        for (std::size_t r = 0; r < rows; ++r) {
            RowSpan span = RowOf(page, n, r);
            if (span.flags & kRowDeleted)
                continue;
            ++shape.rows;
            if (span.flags & kRowOverflow) {
                if (span.end - span.start < 4)
                    Damaged("row " + std::to_string(r) + " of page " + std::to_string(n) + " is cut short");
                std::uint32_t pointer = U32(&page[span.start]);
                Page target = pages_.Get(pointer >> 8, "a moved row");
                if (target[0] != kPageData || U32(&target[4]) != definitionPage_)
                    Damaged("a moved row points at " + PointerText(pointer) + ", outside the table");
                RowSpan moved = RowOf(target, pointer >> 8, pointer & 0xFF);
                if (moved.flags & kRowDeleted)
                    Damaged("a moved row points at the deleted " + PointerText(pointer));
                Row(&target[moved.start], moved.end - moved.start, n, r);
            } else {
                Row(&page[span.start], span.end - span.start, n, r);
            }
        }
    }

    TableShape shape;

  private:
    void Row(const std::uint8_t *row, std::size_t length, std::uint32_t page, std::size_t index) {
        auto bad = [&](const std::string &what) {
            Damaged("row " + std::to_string(index) + " of page " + std::to_string(page) + " " + what);
        };
        const std::size_t columns = def_.columns.size();
        if (length < 2)
            bad("is cut short");
        std::size_t rowColumns = U16(row);
        if (rowColumns != columns)
            bad("has " + std::to_string(rowColumns) + " columns where its table has " +
                std::to_string(columns));
        std::size_t bitmap = (columns + 7) / 8;
        std::size_t varCount = def_.varColumns;
        std::size_t tail = bitmap + 2 + 2 * varCount + 2; // null bitmap, count, offsets, end of data
        if (length < 2 + tail)
            bad("is cut short");
        const std::uint8_t *nulls = row + length - bitmap;
        if (U16(row + length - bitmap - 2) != varCount)
            bad("has another number of variable columns than its table");
        auto offset = [&](std::size_t i) {
            return static_cast<std::size_t>(U16(row + length - bitmap - 4 - 2 * i));
        };
        const std::size_t dataEnd = length - tail;
        std::size_t eod = offset(varCount);
        if (eod > dataEnd)
            bad("has its data end beyond the row");
        for (const Column &c : def_.columns)
            if (c.fixed &&
                static_cast<std::size_t>(2 + c.fixedOffset + c.size) > (varCount ? offset(0) : eod))
                bad("has its fixed columns overlap its variable ones");
        std::size_t previous = 2;
        for (std::size_t i = 0; i < varCount; ++i) {
            std::size_t start = offset(i), end = i + 1 < varCount ? offset(i + 1) : eod;
            if (start < previous || start > end || end > eod)
                bad("has its values out of order");
            previous = start;
            const Column &c = *byVarIndex_[i];
            bool present = (nulls[c.number / 8] >> (c.number % 8)) & 1;
            std::size_t size = end - start;
            if (!present) {
                if (size != 0)
                    bad("has a value in a column marked absent");
                continue;
            }
            shape.valueBytes += size;
            if (c.type == kTypeText && c.size != 0 && size > c.size)
                bad("has a text longer than its column allows");
            if ((c.type == kTypeMemo || c.type == kTypeOle) && size > 0)
                LongValue(row + start, size, bad);
        }
    }

    template <typename Bad> void LongValue(const std::uint8_t *v, std::size_t size, Bad &&bad) {
        if (size < kMemoHeaderSize)
            bad("has a long value cut short");
        std::uint32_t word = U32(v);
        std::uint64_t length = word & kMemoLengthMask;
        std::uint32_t pointer = U32(v + 4);
        std::uint32_t kind = word & ~kMemoLengthMask;
        if (kind == kMemoInline) {
            if (length > size - kMemoHeaderSize)
                bad("has a long value longer than its place");
        } else if (kind == kMemoOneRow) {
            std::size_t got = LongValueRow(pointer, nullptr);
            if (length > got)
                bad("has a long value longer than its long-value row");
        } else if (kind == 0) {
            std::uint64_t got = 0;
            while (pointer != 0) {
                std::uint32_t next = 0;
                std::size_t piece = LongValueRow(pointer, &next);
                if (piece < 4)
                    bad("has a long value whose chain is cut short");
                got += piece - 4;
                if (got > fileBytes_)
                    bad("has a long value longer than the whole file");
                pointer = next;
            }
            if (got != length)
                bad("has a long value of " + std::to_string(length) + " bytes stored in " +
                    std::to_string(got));
        } else {
            bad("has a long value of an unknown kind");
        }
        shape.longValueBytes += length;
        if (shape.longValueBytes > fileBytes_)
            Damaged("the table's long values add up to more than the whole file");
    }

    // Marks one long-value row used (each may serve one value once) and returns its size.
    std::size_t LongValueRow(std::uint32_t pointer, std::uint32_t *next) {
        if (!usedLongValueRows_.insert(pointer).second)
            Damaged("two long values share " + PointerText(pointer) + ": the file is damaged or crafted");
        const Page &page = pages_.Get(pointer >> 8, "a long value");
        if (page[0] != kPageData || page[4] != 'L' || page[5] != 'V' || page[6] != 'A' || page[7] != 'L')
            Damaged("a long value points at " + PointerText(pointer) + ", which is not a long-value page");
        RowSpan span = RowOf(page, pointer >> 8, pointer & 0xFF);
        if (span.flags & kRowDeleted)
            Damaged("a long value points at the deleted " + PointerText(pointer));
        if (next && span.end - span.start >= 4)
            *next = U32(&page[span.start]);
        return span.end - span.start;
    }

    Pages &pages_;
    std::uint32_t definitionPage_;
    const Definition &def_;
    std::uint64_t fileBytes_ = 0;
    std::vector<const Column *> byVarIndex_;
    std::unordered_set<std::uint32_t> usedLongValueRows_;
};

} // namespace

std::uint32_t FilePages::PageCount() const {
    std::uint64_t n = size_ / kPageSize;
    return n > 0xFFFFFFu ? 0xFFFFFFu : static_cast<std::uint32_t>(n);
}

bool FilePages::ReadPage(std::uint32_t n, std::uint8_t *out) const {
    return ReadPages(n, 1, out);
}

bool FilePages::ReadPages(std::uint32_t first, std::uint32_t count, std::uint8_t *out) const {
    const std::size_t want = static_cast<std::size_t>(count) * kPageSize;
    std::size_t done = 0;
    while (done < want) {
        ssize_t got = ::pread(fd_, out + done, want - done,
                              static_cast<off_t>(static_cast<std::uint64_t>(first) * kPageSize + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::uint32_t MemoryPages::PageCount() const {
    std::uint64_t n = bytes_.size() / kPageSize;
    return n > 0xFFFFFFu ? 0xFFFFFFu : static_cast<std::uint32_t>(n);
}

bool MemoryPages::ReadPage(std::uint32_t n, std::uint8_t *out) const {
    if (n >= PageCount())
        return false;
    std::copy_n(bytes_.data() + static_cast<std::size_t>(n) * kPageSize, kPageSize, out);
    return true;
}

TableShape CheckTable(const PageSource &source, std::uint32_t dbKey, std::uint32_t definitionPage,
                      TableLayout *layout) {
    Pages pages(source, dbKey);
    Definition def = ReadDefinition(pages, definitionPage);
    // Both usage maps must be there; the free-space one only names pages with room.
    std::vector<std::uint32_t> owned = MapPages(pages, def.usedMap, "the table's usage map", false);
    MapPages(pages, def.freeMap, "the table's free-space map", true);
    TableWalk walk(pages, definitionPage, def);
    walk.shape.definedRows = def.rows;
    walk.shape.dataPages = static_cast<std::uint32_t>(owned.size());
    walk.shape.columns = static_cast<std::uint32_t>(def.columns.size());
    for (std::uint32_t n : owned) {
        walk.DataPage(n);
        if (walk.shape.rows > def.rows)
            break;
    }
    if (walk.shape.rows != def.rows)
        Damaged("its table definition counts " + std::to_string(def.rows) + " rows but its data pages hold " +
                (walk.shape.rows > def.rows ? "more" : std::to_string(walk.shape.rows)) +
                ": the file is cut short or damaged");
    if (layout) {
        layout->definition = std::move(def.bytes);
        layout->namesAt = def.namesAt;
        layout->columns = def.columns;
        layout->varColumns = def.varColumns;
        layout->dataPages = std::move(owned);
    }
    return walk.shape;
}

} // namespace lexora::jet4
