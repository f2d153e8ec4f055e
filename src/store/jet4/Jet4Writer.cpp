// Our own writer of Jet 4.0 database files: one user table of text and memo columns.
//
// Layout of the files we write:
//   page 0     the header
//   page 1     the database-wide page map (which pages are still unused)
//   page 2     the definition of the catalog table MSysObjects
//   page 3     the catalog's rows
//   page 4     the definition of the user table
//   page 5…    the usage-map rows of both tables (as many pages as they need)
//   then       the user table's data pages and its long-value pages, in the order they fill,
//              and last the bitmap pages of usage maps too wide to be kept inline.
// Pages are numbered as they are opened and written out when they are full, so the work is one pass over
// the rows. Indexes are not written: readers scan the table through its usage map.

#include "store/jet4/Jet4Writer.h"

#include "store/jet4/Jet4Bytes.h"
#include "store/jet4/Jet4Header.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace lexora::jet4 {
namespace {

static_assert(std::endian::native == std::endian::little, "pages are assembled in host byte order");

using Page = std::array<std::uint8_t, kPageSize>;

// Column types and flags of table definitions.
constexpr std::uint8_t kTypeDate = 0x08;
constexpr std::uint8_t kColumnUpdatable = 0x02;
constexpr std::uint8_t kColumnSystem = 0x10;
constexpr std::uint8_t kColumnCompressedUnicode = 0x01;
constexpr std::uint16_t kSortGeneral = 0x0409;
// The same number stands at offset 12 of every table definition and in each column entry of the files
// we have seen; readers do not use it.
constexpr std::uint32_t kDefinitionTag = 0x0659;

// Data pages: rows fill the page from its end; their offsets follow the 14-byte page header.
constexpr std::size_t kMaxRowsPerPage = 255; // a row pointer keeps the row number in one byte
constexpr std::size_t kMaxRowSize = 4060;    // leaves room on the page beside the largest row
constexpr std::array<std::uint8_t, 4> kLongValueOwner{'L', 'V', 'A', 'L'};

// Long values (memo).
constexpr std::size_t kLongValuePiece = 4076; // data bytes of one long-value row, single or chained
constexpr std::size_t kMaxLongValueBytes = 0xFFFFFF;
constexpr std::size_t kMaxCompressedMemoChars = 1024; // longer memo values are stored uncompressed

// Text columns hold at most 255 characters.
constexpr std::size_t kMaxTextChars = 255;

// Usage maps: 69-byte rows, inline bitmaps of 512 pages or pointers to 17 bitmap pages.
constexpr std::size_t kMapRowSize = 69;
constexpr std::uint32_t kInlineMapPages = 64 * 8;
constexpr std::size_t kMaxBitmapPages = 17;
constexpr std::size_t kMapRowsPerPage = (kPageSize - kRowOffsetsStart) / (kMapRowSize + 2);

// A file stays below 2 GB.
constexpr std::uint32_t kMaxPages = 0x80000000u / kPageSize;

// Fixed page numbers.
constexpr std::uint32_t kGlobalMapPage = 1;
constexpr std::uint32_t kCatalogDataPage = 3;
constexpr std::uint32_t kUserDefinitionPage = 4;
constexpr std::uint32_t kFirstMapPage = 5;

// Catalog ids and flags.
constexpr std::int32_t kTablesContainerId = 0x0F000001;
constexpr std::int32_t kDatabasesContainerId = 0x0F000002;
constexpr std::int32_t kRelationshipsContainerId = 0x0F000003;
constexpr std::int32_t kRootId = 0x0F000000;
constexpr std::int16_t kObjectContainer = 3;
constexpr std::uint32_t kSystemObjectFlag = 0x80000000;

void Put16(std::uint8_t *p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t *p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

void PutDouble(std::uint8_t *p, double v) {
    std::memcpy(p, &v, sizeof v);
}

// memcpy that accepts an empty range from a null pointer (an empty value's bytes).
void CopyBytes(std::uint8_t *to, const std::uint8_t *from, std::size_t n) {
    if (n > 0)
        std::memcpy(to, from, n);
}

std::uint32_t RowPointer(std::uint32_t page, std::size_t row) {
    return page << 8 | static_cast<std::uint32_t>(row);
}

// Decodes UTF-8, handing each UTF-16 code unit to `unit`. Returns false on malformed input (overlong
// forms, surrogates, values past U+10FFFF, cut sequences).
template <typename Sink> bool DecodeUtf8(std::string_view s, Sink &&unit) {
    for (std::size_t i = 0; i < s.size();) {
        const text::Utf8Char c = text::DecodeUtf8At(s, i);
        if (c.length == 0)
            return false;
        if (c.value >= 0x10000) {
            unit(static_cast<char16_t>(0xD800 + ((c.value - 0x10000) >> 10)));
            unit(static_cast<char16_t>(0xDC00 + ((c.value - 0x10000) & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(c.value));
        }
        i += c.length;
    }
    return true;
}

// True when every byte is in 0x01…0x7F. Eight bytes at a time: a byte is flagged when its top bit is set
// or when it is zero.
bool IsPlainAscii(std::string_view s) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kTops = 0x8080808080808080ull;
    std::size_t i = 0;
    std::uint64_t flagged = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, s.data() + i, 8);
        flagged |= (x | ((x - kOnes) & ~x)) & kTops;
    }
    for (; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        flagged |= c == 0 || c >= 0x80;
    }
    return flagged == 0;
}

// Number of UTF-16 code units of valid UTF-8, or SIZE_MAX when it is not valid.
std::size_t Utf16Length(std::string_view s) {
    if (IsPlainAscii(s))
        return s.size();
    std::size_t n = 0;
    if (!DecodeUtf8(s, [&n](char16_t) { ++n; }))
        return SIZE_MAX;
    return n;
}

void AppendUtf16(std::vector<std::uint8_t> &out, const std::u16string &units) {
    std::size_t at = out.size();
    out.resize(at + 2 * units.size());
    for (char16_t u : units) {
        out[at++] = static_cast<std::uint8_t>(u);
        out[at++] = static_cast<std::uint8_t>(u >> 8);
    }
}

// Appends the stored form of a text value: "compressed" (FF FE, then one byte per character) when every
// character is in U+0001…U+00FF, compression is allowed for this length and it saves space; UTF-16LE
// otherwise. A UTF-16 value that would begin with the bytes FF FE (a leading U+FEFF) is written in the
// compressed form switched at once to two-byte characters, so that it does not read as compressed text.
void AppendStoredText(std::string_view utf8, std::size_t maxCompressedChars, std::vector<std::uint8_t> &out,
                      std::u16string &scratch) {
    if (IsPlainAscii(utf8)) {
        std::size_t n = utf8.size();
        std::size_t at = out.size();
        if (n > 2 && n <= maxCompressedChars) {
            out.resize(at + 2 + n);
            out[at] = 0xFF;
            out[at + 1] = 0xFE;
            std::memcpy(out.data() + at + 2, utf8.data(), n);
        } else {
            out.resize(at + 2 * n);
            for (std::size_t i = 0; i < n; ++i) {
                out[at + 2 * i] = static_cast<std::uint8_t>(utf8[i]);
                out[at + 2 * i + 1] = 0;
            }
        }
        return;
    }
    scratch.clear();
    if (!DecodeUtf8(utf8, [&scratch](char16_t u) { scratch.push_back(u); }))
        throw WriteError("a value is not valid UTF-8"); // checked before writing starts
    std::size_t n = scratch.size();
    bool narrow = std::all_of(scratch.begin(), scratch.end(), [](char16_t u) { return u != 0 && u < 0x100; });
    if (narrow && n > 2 && n <= maxCompressedChars) {
        out.push_back(0xFF);
        out.push_back(0xFE);
        for (char16_t u : scratch)
            out.push_back(static_cast<std::uint8_t>(u));
    } else if (n > 0 && scratch[0] == 0xFEFF) {
        // In the switched form a zero byte would switch back, so no character may end in a zero low byte.
        if (std::any_of(scratch.begin(), scratch.end(), [](char16_t u) { return (u & 0xFF) == 0; }))
            throw WriteError("a value that begins with U+FEFF may not hold a character whose low byte is 00");
        out.push_back(0xFF);
        out.push_back(0xFE);
        out.push_back(0x00);
        AppendUtf16(out, scratch);
    } else {
        AppendUtf16(out, scratch);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The file: pages are numbered when opened and queued when finished; queued pages go out in runs.

class PageFile {
  public:
    explicit PageFile(const std::string &path) : path_(path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw WriteError("cannot create '" + path + "': " + std::strerror(errno));
    }
    PageFile(const PageFile &) = delete;
    PageFile &operator=(const PageFile &) = delete;
    ~PageFile() {
        if (fd_ >= 0) {
            // Only reached when writing failed: the partial file is of no use to anyone.
            ::close(fd_);
            ::unlink(path_.c_str());
        }
    }

    std::uint32_t Allocate() {
        if (next_ >= kMaxPages)
            throw WriteError("the table does not fit in a database file (at most 2 GB)");
        return next_++;
    }
    std::uint32_t PageCount() const { return next_; }

    std::unique_ptr<Page> NewPage() {
        if (spare_.empty())
            return std::make_unique<Page>();
        std::unique_ptr<Page> page = std::move(spare_.back());
        spare_.pop_back();
        page->fill(0);
        return page;
    }

    void Put(std::uint32_t number, std::unique_ptr<Page> page) {
        queued_.emplace_back(number, std::move(page));
        if (queued_.size() >= kBatchPages)
            Flush();
    }

    void Close() {
        Flush();
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            int err = errno;
            ::unlink(path_.c_str());
            throw WriteError("cannot write '" + path_ + "': " + std::strerror(err));
        }
    }

  private:
    static constexpr std::size_t kBatchPages = 256;

    void Flush() {
        std::sort(queued_.begin(), queued_.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        std::size_t i = 0;
        while (i < queued_.size()) {
            std::size_t j = i + 1;
            while (j < queued_.size() && j - i < IOV_MAX && queued_[j].first == queued_[j - 1].first + 1)
                ++j;
            WriteRun(i, j);
            i = j;
        }
        for (auto &entry : queued_)
            spare_.push_back(std::move(entry.second));
        queued_.clear();
    }

    // Writes queued_[first, last), consecutive pages, resuming after short writes.
    void WriteRun(std::size_t first, std::size_t last) {
        std::vector<iovec> iov;
        iov.reserve(last - first);
        for (std::size_t k = first; k < last; ++k)
            iov.push_back({queued_[k].second->data(), kPageSize});
        auto offset = static_cast<off_t>(queued_[first].first) * static_cast<off_t>(kPageSize);
        std::size_t at = 0;
        while (at < iov.size()) {
            ssize_t done = ::pwritev(fd_, iov.data() + at, static_cast<int>(iov.size() - at), offset);
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                throw WriteError("cannot write '" + path_ + "': " + std::strerror(errno));
            }
            if (done == 0)
                throw WriteError("cannot write '" + path_ + "': no space written");
            offset += done;
            auto left = static_cast<std::size_t>(done);
            while (left > 0) {
                std::size_t step = std::min(left, iov[at].iov_len);
                iov[at].iov_base = static_cast<std::uint8_t *>(iov[at].iov_base) + step;
                iov[at].iov_len -= step;
                left -= step;
                if (iov[at].iov_len == 0)
                    ++at;
            }
        }
    }

    std::string path_;
    int fd_ = -1;
    std::uint32_t next_ = 0;
    std::vector<std::pair<std::uint32_t, std::unique_ptr<Page>>> queued_;
    std::vector<std::unique_ptr<Page>> spare_;
};

// A data page (or long-value page) being filled with rows from its end towards its header.
class RowPage {
  public:
    bool IsOpen() const { return page_ != nullptr; }
    std::uint32_t Number() const { return number_; }

    void Open(PageFile &file, const std::array<std::uint8_t, 4> &owner) {
        OpenAt(file, file.Allocate(), owner);
    }

    // Opens a page whose number was reserved earlier.
    void OpenAt(PageFile &file, std::uint32_t number, const std::array<std::uint8_t, 4> &owner) {
        number_ = number;
        page_ = file.NewPage();
        Page &p = *page_;
        p[0] = 0x01;
        p[1] = 0x01;
        std::copy(owner.begin(), owner.end(), p.begin() + 4);
        rows_ = 0;
        top_ = kPageSize;
    }

    std::size_t FreeSpace() const { return top_ - (kRowOffsetsStart + 2 * rows_); }
    bool Fits(std::size_t rowSize) const { return rows_ < kMaxRowsPerPage && rowSize + 2 <= FreeSpace(); }

    void AddRow(const std::uint8_t *bytes, std::size_t size) {
        std::uint32_t pointer = 0;
        std::memcpy(Add(size, pointer), bytes, size);
    }

    // Reserves `size` bytes for a new row (the caller checked Fits) and returns where they start.
    std::uint8_t *Add(std::size_t size, std::uint32_t &pointer) {
        top_ -= size;
        Put16(page_->data() + kRowOffsetsStart + 2 * rows_, static_cast<std::uint32_t>(top_));
        pointer = RowPointer(number_, rows_);
        ++rows_;
        return page_->data() + top_;
    }

    // Completes the header and hands the page to the file.
    void Close(PageFile &file) {
        Put16(page_->data() + 2, static_cast<std::uint32_t>(FreeSpace()));
        Put16(page_->data() + 12, static_cast<std::uint32_t>(rows_));
        file.Put(number_, std::move(page_));
    }

  private:
    std::unique_ptr<Page> page_;
    std::uint32_t number_ = 0;
    std::size_t rows_ = 0;
    std::size_t top_ = kPageSize;
};

std::array<std::uint8_t, 4> OwnerField(std::uint32_t page) {
    std::array<std::uint8_t, 4> owner{};
    Put32(owner.data(), page);
    return owner;
}

// The pages of one table, or of one memo column's long values.
struct PageSet {
    RowPage open;
    std::vector<std::uint32_t> pages; // in the order opened: page numbers only grow, so ascending
    std::vector<std::uint32_t> withRoom;

    // Makes room for a row of `size` bytes on the open page, opening a new one if needed.
    RowPage &Room(PageFile &file, std::size_t size, const std::array<std::uint8_t, 4> &owner) {
        if (open.IsOpen() && !open.Fits(size))
            open.Close(file);
        if (!open.IsOpen()) {
            open.Open(file, owner);
            pages.push_back(open.Number());
        }
        return open;
    }

    void Finish(PageFile &file) {
        if (!open.IsOpen())
            return;
        // Earlier pages were left because the next row did not fit; the last one takes further rows.
        if (open.FreeSpace() > 2)
            withRoom.push_back(open.Number());
        open.Close(file);
    }
};

// ---------------------------------------------------------------------------------------------------------
// Usage maps.

using MapRow = std::array<std::uint8_t, kMapRowSize>;

// A usage map of ascending page numbers: inline when they fit 512 pages, else through bitmap pages.
MapRow BuildUsageMap(const std::vector<std::uint32_t> &pages, PageFile &file) {
    MapRow row{};
    if (pages.empty())
        return row;
    std::uint32_t first = pages.front(), last = pages.back();
    std::uint32_t start = last < kInlineMapPages ? 0 : first & ~7u;
    if (last - start < kInlineMapPages) {
        row[0] = 0;
        Put32(row.data() + 1, start);
        for (std::uint32_t p : pages)
            row[5 + (p - start) / 8] |= static_cast<std::uint8_t>(1u << ((p - start) % 8));
        return row;
    }
    row[0] = 1;
    std::size_t at = 0;
    for (std::size_t k = 0; k < kMaxBitmapPages && at < pages.size(); ++k) {
        std::uint32_t base = static_cast<std::uint32_t>(k) * kBitmapPagePages;
        if (pages[at] >= base + kBitmapPagePages)
            continue;
        std::uint32_t number = file.Allocate();
        std::unique_ptr<Page> bitmap = file.NewPage();
        (*bitmap)[0] = 0x05;
        (*bitmap)[1] = 0x01;
        for (; at < pages.size() && pages[at] < base + kBitmapPagePages; ++at) {
            std::uint32_t bit = pages[at] - base;
            (*bitmap)[4 + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
        }
        Put32(row.data() + 1 + 4 * k, number);
        file.Put(number, std::move(bitmap));
    }
    if (at < pages.size())
        throw WriteError("the table does not fit in a database file");
    return row;
}

// ---------------------------------------------------------------------------------------------------------
// Table definitions.

struct ColumnDef {
    std::u16string name;
    std::uint8_t type = kTypeMemo;
    std::uint8_t flags = kColumnUpdatable;
    bool compressedUnicode = false;
    std::uint16_t fixedOffset = 0;
    std::uint16_t size = 0;
    std::uint32_t longValueUsedMap = 0; // row pointers of a long-value column's usage maps
    std::uint32_t longValueFreeMap = 0;
    bool IsFixed() const { return (flags & kColumnFixed) != 0; }
    bool IsLong() const { return type == kTypeMemo || type == kTypeOle; }
};

struct TableDef {
    bool system = false;
    std::uint32_t rowCount = 0;
    std::uint32_t usedMap = 0;
    std::uint32_t freeMap = 0;
    std::vector<ColumnDef> columns;
};

std::unique_ptr<Page> BuildDefinition(const TableDef &table) {
    std::vector<std::uint8_t> d(63, 0);
    d[0] = 0x02;
    d[1] = 0x01;
    Put32(&d[12], kDefinitionTag);
    Put32(&d[16], table.rowCount);
    d[24] = 0x01;
    d[40] = table.system ? 0x53 : 0x4E;
    auto columnCount = static_cast<std::uint32_t>(table.columns.size());
    auto varCount = static_cast<std::uint32_t>(std::count_if(
        table.columns.begin(), table.columns.end(), [](const ColumnDef &c) { return !c.IsFixed(); }));
    Put16(&d[41], columnCount);
    Put16(&d[43], varCount);
    Put16(&d[45], columnCount);
    Put32(&d[55], table.usedMap);
    Put32(&d[59], table.freeMap);

    std::uint32_t varIndex = 0;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef &c = table.columns[i];
        std::array<std::uint8_t, 25> e{};
        e[0] = c.type;
        Put32(&e[1], kDefinitionTag);
        Put16(&e[5], static_cast<std::uint32_t>(i));
        Put16(&e[7], varIndex);
        Put16(&e[9], static_cast<std::uint32_t>(i));
        Put16(&e[11], kSortGeneral);
        e[15] = c.flags;
        e[16] = c.compressedUnicode ? kColumnCompressedUnicode : 0;
        Put16(&e[21], c.fixedOffset);
        Put16(&e[23], c.size);
        d.insert(d.end(), e.begin(), e.end());
        if (!c.IsFixed())
            ++varIndex;
    }
    for (const ColumnDef &c : table.columns) {
        std::size_t at = d.size();
        d.resize(at + 2);
        Put16(&d[at], static_cast<std::uint32_t>(2 * c.name.size()));
        AppendUtf16(d, c.name);
    }
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef &c = table.columns[i];
        if (!c.IsLong())
            continue;
        std::size_t at = d.size();
        d.resize(at + 10);
        Put16(&d[at], static_cast<std::uint32_t>(i));
        Put32(&d[at + 2], c.longValueUsedMap);
        Put32(&d[at + 6], c.longValueFreeMap);
    }
    d.push_back(0xFF);
    d.push_back(0xFF);
    if (d.size() + 8 > kPageSize)
        throw WriteError("the table definition does not fit in one page: use fewer columns or shorter names");
    Put16(&d[2], static_cast<std::uint32_t>(kPageSize - d.size() - 8));
    Put32(&d[8], static_cast<std::uint32_t>(d.size()));

    auto page = std::make_unique<Page>();
    std::copy(d.begin(), d.end(), page->begin());
    return page;
}

// The catalog table as the engine defines it.
TableDef CatalogDefinition() {
    struct CatalogColumn {
        const char16_t *name;
        std::uint8_t type;
        std::uint16_t size;
        bool fixed;
        std::uint8_t extraFlags;
    };
    static constexpr CatalogColumn kColumns[] = {
        {u"Id", kTypeLong, 4, true, 0},
        {u"ParentId", kTypeLong, 4, true, 0},
        {u"Name", kTypeText, 510, false, 0},
        {u"Type", kTypeInt, 2, true, 0},
        {u"DateCreate", kTypeDate, 8, true, 0},
        {u"DateUpdate", kTypeDate, 8, true, 0},
        {u"Owner", kTypeBinary, 510, false, 0x20},
        {u"Flags", kTypeLong, 4, true, 0},
        {u"Database", kTypeMemo, 0, false, 0},
        {u"Connect", kTypeMemo, 0, false, 0},
        {u"ForeignName", kTypeText, 510, false, 0},
        {u"RmtInfoShort", kTypeBinary, 510, false, 0},
        {u"RmtInfoLong", kTypeOle, 0, false, 0},
        {u"Lv", kTypeOle, 0, false, 0},
        {u"LvProp", kTypeOle, 0, false, 0},
        {u"LvModule", kTypeOle, 0, false, 0},
        {u"LvExtra", kTypeOle, 0, false, 0},
    };
    TableDef table;
    table.system = true;
    std::uint16_t fixedOffset = 0;
    for (const CatalogColumn &s : kColumns) {
        ColumnDef c;
        c.name = s.name;
        c.type = s.type;
        c.size = s.size;
        c.flags = static_cast<std::uint8_t>(kColumnUpdatable | kColumnSystem | s.extraFlags |
                                            (s.fixed ? kColumnFixed : 0));
        if (s.fixed) {
            c.fixedOffset = fixedOffset;
            fixedOffset = static_cast<std::uint16_t>(fixedOffset + s.size);
        }
        table.columns.push_back(std::move(c));
    }
    return table;
}

// One catalog row: Id, ParentId, Name, Type, DateCreate, DateUpdate and Flags set, the rest null.
std::vector<std::uint8_t> CatalogRow(std::int32_t id, std::int32_t parentId, const std::u16string &name,
                                     std::int16_t type, double date, std::uint32_t flags) {
    constexpr std::size_t kColumns = 17, kVarColumns = 11, kFixedSize = 30;
    std::vector<std::uint8_t> row(2 + kFixedSize, 0);
    Put16(&row[0], kColumns);
    Put32(&row[2 + 0], static_cast<std::uint32_t>(id));
    Put32(&row[2 + 4], static_cast<std::uint32_t>(parentId));
    Put16(&row[2 + 8], static_cast<std::uint16_t>(type));
    PutDouble(&row[2 + 10], date);
    PutDouble(&row[2 + 18], date);
    Put32(&row[2 + 26], flags);
    auto nameAt = static_cast<std::uint32_t>(row.size());
    AppendUtf16(row, name);
    auto eod = static_cast<std::uint32_t>(row.size());
    std::size_t at = row.size();
    row.resize(at + 2 + 2 * kVarColumns + 2 + (kColumns + 7) / 8);
    Put16(&row[at], eod);
    at += 2;
    for (std::size_t v = kVarColumns; v-- > 0;) { // variable columns' offsets, last first
        Put16(&row[at], v == 0 ? nameAt : eod);
        at += 2;
    }
    Put16(&row[at], kVarColumns);
    at += 2;
    // Not null: Id, ParentId, Name, Type, DateCreate, DateUpdate, Flags (columns 0-5 and 7).
    row[at] = 0xBF;
    return row;
}

// ---------------------------------------------------------------------------------------------------------
// The header page.

double CurrentDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    double seconds = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
    return seconds / 86400.0 + 25569.0; // 1970-01-01 is day 25569
}

std::unique_ptr<Page> BuildHeader(PageFile &file, const std::u16string &password, double date) {
    std::unique_ptr<Page> page = file.NewPage();
    Page &p = *page;
    p[1] = 0x01;
    std::memcpy(p.data() + 4, "Standard Jet DB", 15);
    Put32(p.data() + 0x14, 1); // Jet 4
    // Fields of the masked region, as every Jet 4 file we have seen has them.
    static constexpr std::uint8_t kLeading[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                                0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                                0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::memcpy(p.data() + kMaskedOffset, kLeading, sizeof kLeading);
    // Code page 1252: Jet 4 keeps all text as UTF-16 (compressed or not), so the code page does not
    // decide how any value reads back; it goes with the General sort order, as in the files we have seen.
    Put16(p.data() + kCodePageOffset, 1252);
    Put32(p.data() + kDbKeyOffset, 0); // pages are not encoded
    StorePassword(p, password, date);
    Put16(p.data() + kSortOrderOffset, kSortGeneral);
    PutDouble(p.data() + kCreationDateOffset, date);
    Rc4(kHeaderMaskKey, std::span(p).subspan(kMaskedOffset, kMaskedLength));
    // Plain fields after the masked region, again as the engine's own files have them.
    static constexpr std::uint8_t kVersion[] = {0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00};
    std::memcpy(p.data() + kMaskedOffset + kMaskedLength, kVersion, sizeof kVersion);
    p[0xE00] = 0x01;
    p[0xE01] = 0x01;
    for (std::size_t i = 0xE03; i < kPageSize; i += 2)
        p[i] = 0x01;
    return page;
}

// The database-wide map: bit set for each of the first 512 pages that the file does not use yet; the
// engine's files keep a second, empty map beside it.
void WriteGlobalMapPage(PageFile &file, std::uint32_t pageCount) {
    MapRow unused{}, empty{};
    for (std::uint32_t n = pageCount; n < kInlineMapPages; ++n)
        unused[5 + n / 8] |= static_cast<std::uint8_t>(1u << (n % 8));
    RowPage page;
    page.OpenAt(file, kGlobalMapPage, OwnerField(kGlobalMapPage));
    page.AddRow(unused.data(), unused.size());
    page.AddRow(empty.data(), empty.size());
    page.Close(file);
}

// ---------------------------------------------------------------------------------------------------------
// Checks of the table before anything is written.

bool SameIgnoringAsciiCase(const std::u16string &a, const std::u16string &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? static_cast<char16_t>(a[i] + 32) : a[i];
        char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? static_cast<char16_t>(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

std::u16string CheckedName(const std::string &utf8, const std::string &what) {
    std::u16string name;
    if (!DecodeUtf8(utf8, [&name](char16_t u) { name.push_back(u); }))
        throw WriteError(what + " is not valid UTF-8");
    if (name.empty())
        throw WriteError(what + " is empty");
    if (name.size() > 64)
        throw WriteError(what + " '" + utf8 + "' is longer than 64 characters");
    if (name.front() == u' ')
        throw WriteError(what + " '" + utf8 + "' begins with a space");
    for (char16_t c : name)
        if (c < 0x20 || c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']')
            throw WriteError(what + " '" + utf8 +
                             "' holds a character names may not hold (. ! ` [ ] or a control)");
    return name;
}

// Bytes of a row besides its values: column count, end of data, one offset per column, the count of
// variable columns and the null mask (all our columns are variable).
std::size_t RowOverhead(std::size_t columns) {
    return 2 + 2 + 2 * columns + 2 + (columns + 7) / 8;
}

// A value beginning with U+FEFF is stored switched to two-byte characters (see AppendStoredText), where a
// character whose low byte is zero would read as a switch.
bool StorableWithLeadingFeff(std::string_view utf8) {
    bool ok = true;
    DecodeUtf8(utf8, [&ok](char16_t u) { ok = ok && (u & 0xFF) != 0; });
    return ok;
}

std::string CellPlace(std::size_t row, const ColumnSpec &column) {
    return "row " + std::to_string(row + 1) + ", column '" + column.name + "'";
}

void CheckTable(const TableSpec &table, std::u16string &tableName, std::vector<std::u16string> &columnNames) {
    tableName = CheckedName(table.name, "the table name");
    if (SameIgnoringAsciiCase(tableName, u"MSysObjects"))
        throw WriteError("the table name 'MSysObjects' is the catalog's own");
    if (table.columns.empty())
        throw WriteError("the table '" + table.name + "' has no columns");
    if (table.columns.size() > 255)
        throw WriteError("the table '" + table.name + "' has more than 255 columns");
    for (const ColumnSpec &c : table.columns) {
        std::u16string name = CheckedName(c.name, "a column name");
        for (const std::u16string &seen : columnNames)
            if (SameIgnoringAsciiCase(seen, name))
                throw WriteError("the column name '" + c.name + "' appears twice");
        columnNames.push_back(std::move(name));
    }
    std::vector<std::uint8_t> stored;
    std::u16string scratch;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::vector<Cell> &row = table.rows[r];
        if (row.size() != table.columns.size())
            throw WriteError("row " + std::to_string(r + 1) + " has " + std::to_string(row.size()) +
                             " cells; the table has " + std::to_string(table.columns.size()) + " columns");
        // The least the row takes: its text values, and a memo header for each memo value.
        std::size_t rowSize = RowOverhead(row.size());
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (!row[c])
                continue;
            std::size_t units = Utf16Length(*row[c]);
            if (units == SIZE_MAX)
                throw WriteError(CellPlace(r, table.columns[c]) + ": the value is not valid UTF-8");
            if (table.columns[c].kind == ColumnKind::Text && units > kMaxTextChars)
                throw WriteError(CellPlace(r, table.columns[c]) + ": " + std::to_string(units) +
                                 " characters; a text column holds at most 255");
            if (table.columns[c].kind == ColumnKind::Memo && 2 * units + 3 > kMaxLongValueBytes)
                throw WriteError(CellPlace(r, table.columns[c]) + ": the value is too long for a memo");
            if (row[c]->starts_with("\xEF\xBB\xBF") && !StorableWithLeadingFeff(*row[c]))
                throw WriteError(
                    CellPlace(r, table.columns[c]) +
                    ": a value that begins with U+FEFF may not hold a character whose low byte is 00");
            if (table.columns[c].kind == ColumnKind::Memo) {
                rowSize += kMemoHeaderSize;
            } else {
                stored.clear();
                AppendStoredText(*row[c], kMaxTextChars, stored, scratch);
                rowSize += stored.size();
            }
        }
        if (rowSize > kMaxRowSize)
            throw WriteError("row " + std::to_string(r + 1) +
                             " is too long for a data page: its text values alone take " +
                             std::to_string(rowSize) + " bytes");
    }
}

// ---------------------------------------------------------------------------------------------------------
// The user table's rows.

class RowWriter {
  public:
    RowWriter(const TableSpec &table, PageFile &file) : table_(table), file_(file) {
        std::size_t n = table.columns.size();
        overhead_ = RowOverhead(n);
        for (std::size_t c = 0; c < n; ++c)
            if (table.columns[c].kind == ColumnKind::Memo)
                longValues_.emplace(c, PageSet{});
        cells_.resize(n);
    }

    void Write(std::size_t index, const std::vector<Cell> &row) {
        const std::size_t n = row.size();
        encoded_.clear();
        std::size_t size = overhead_;
        for (std::size_t c = 0; c < n; ++c) {
            CellPlan &cell = cells_[c];
            cell.memo = table_.columns[c].kind == ColumnKind::Memo;
            cell.null = !row[c].has_value();
            cell.outOfRow = false;
            if (cell.null)
                continue;
            cell.offset = encoded_.size();
            AppendStoredText(*row[c], cell.memo ? kMaxCompressedMemoChars : kMaxTextChars, encoded_,
                             scratch_);
            cell.length = encoded_.size() - cell.offset;
            size += cell.memo ? kMemoHeaderSize + cell.length : cell.length;
        }
        if (size > kMaxRowSize)
            size = MoveMemosOutOfRow(size);
        if (size > kMaxRowSize) // CheckTable let no such row through
            throw WriteError("row " + std::to_string(index + 1) + " is too long for a data page");
        for (std::size_t c = 0; c < n; ++c)
            if (cells_[c].outOfRow)
                cells_[c].pointer = StoreLongValue(longValues_.at(c), encoded_.data() + cells_[c].offset,
                                                   cells_[c].length, cells_[c].chained);

        std::uint32_t pointer = 0;
        std::uint8_t *out = data_.Room(file_, size, OwnerField(kUserDefinitionPage)).Add(size, pointer);
        Put16(out, static_cast<std::uint32_t>(n));
        std::size_t at = 2;
        std::size_t tail = size - (n + 7) / 8; // the null mask closes the row
        std::uint8_t *mask = out + tail;
        std::fill(mask, out + size, std::uint8_t{0});
        std::uint8_t *offsets = out + tail - 2 - 2 * n; // last variable column's offset first
        for (std::size_t c = 0; c < n; ++c) {
            const CellPlan &cell = cells_[c];
            Put16(offsets + 2 * (n - 1 - c), static_cast<std::uint32_t>(at));
            if (cell.null)
                continue;
            mask[c / 8] |= static_cast<std::uint8_t>(1u << (c % 8));
            const std::uint8_t *bytes = encoded_.data() + cell.offset;
            auto length = static_cast<std::uint32_t>(cell.length);
            if (!cell.memo) {
                CopyBytes(out + at, bytes, cell.length);
                at += cell.length;
                continue;
            }
            std::uint8_t *header = out + at;
            if (cell.outOfRow) {
                Put32(header, cell.chained ? length : (length | kMemoOneRow));
                Put32(header + 4, cell.pointer);
                Put32(header + 8, 0);
                at += kMemoHeaderSize;
            } else {
                Put32(header, length | kMemoInline);
                Put32(header + 4, 0);
                Put32(header + 8, 0);
                CopyBytes(header + kMemoHeaderSize, bytes, cell.length);
                at += kMemoHeaderSize + cell.length;
            }
        }
        Put16(out + at, static_cast<std::uint32_t>(at)); // end of the variable data
        Put16(out + tail - 2, static_cast<std::uint32_t>(n));
    }

    void Finish() {
        data_.Finish(file_);
        for (auto &[column, pages] : longValues_)
            pages.Finish(file_);
    }

    const PageSet &DataPages() const { return data_; }
    const PageSet &LongValuePages(std::size_t column) const { return longValues_.at(column); }

  private:
    struct CellPlan {
        bool null = true;
        bool memo = false;
        bool outOfRow = false;
        bool chained = false;
        std::size_t offset = 0;
        std::size_t length = 0;
        std::uint32_t pointer = 0;
    };

    // Moves the longest memo values to long-value pages until the row fits; returns the new row size.
    std::size_t MoveMemosOutOfRow(std::size_t size) {
        order_.clear();
        for (std::size_t c = 0; c < cells_.size(); ++c)
            if (cells_[c].memo && !cells_[c].null && cells_[c].length > 0)
                order_.push_back(c);
        std::sort(order_.begin(), order_.end(),
                  [this](std::size_t a, std::size_t b) { return cells_[a].length > cells_[b].length; });
        for (std::size_t c : order_) {
            if (size <= kMaxRowSize)
                break;
            cells_[c].outOfRow = true;
            size -= cells_[c].length;
        }
        return size;
    }

    // Stores a long value on the column's long-value pages: one row when it fits one, else a chain of
    // rows each beginning with the pointer to the next. Returns the pointer to the (first) row.
    std::uint32_t StoreLongValue(PageSet &pages, const std::uint8_t *bytes, std::size_t length,
                                 bool &chained) {
        chained = length > kLongValuePiece;
        std::uint32_t pointer = 0;
        if (!chained) {
            std::uint8_t *out = pages.Room(file_, length, kLongValueOwner).Add(length, pointer);
            std::memcpy(out, bytes, length);
            return pointer;
        }
        // All pieces but the last fill a page each; the last joins the column's open page when it fits.
        std::size_t pieces = (length + kLongValuePiece - 1) / kLongValuePiece;
        std::size_t lastLength = length - (pieces - 1) * kLongValuePiece;
        fullPieces_.clear();
        for (std::size_t i = 0; i + 1 < pieces; ++i) {
            fullPieces_.emplace_back();
            fullPieces_.back().Open(file_, kLongValueOwner);
            pages.pages.push_back(fullPieces_.back().Number());
        }
        // The column's open page is older than the full ones, or else a new one is opened after them: the
        // page list stays ascending.
        std::uint32_t next = 0;
        std::uint8_t *out = pages.Room(file_, 4 + lastLength, kLongValueOwner).Add(4 + lastLength, next);
        Put32(out, 0);
        std::memcpy(out + 4, bytes + (pieces - 1) * kLongValuePiece, lastLength);
        for (std::size_t i = fullPieces_.size(); i-- > 0;) {
            std::uint8_t *piece = fullPieces_[i].Add(4 + kLongValuePiece, pointer);
            Put32(piece, next);
            std::memcpy(piece + 4, bytes + i * kLongValuePiece, kLongValuePiece);
            fullPieces_[i].Close(file_);
            next = pointer;
        }
        return next;
    }

    const TableSpec &table_;
    PageFile &file_;
    std::size_t overhead_ = 0;
    PageSet data_;
    std::map<std::size_t, PageSet> longValues_;
    std::vector<CellPlan> cells_;
    std::vector<std::size_t> order_;
    std::vector<RowPage> fullPieces_;
    std::vector<std::uint8_t> encoded_;
    std::u16string scratch_;
};

} // namespace

void WriteDatabase(const std::string &path, const TableSpec &table, const WriteOptions &options) {
    std::u16string tableName;
    std::vector<std::u16string> columnNames;
    CheckTable(table, tableName, columnNames);
    std::u16string password;
    if (!DecodeUtf8(options.password, [&password](char16_t u) { password.push_back(u); }))
        throw WriteError("the database password is not valid UTF-8");
    if (password.size() > kPasswordLength / 2)
        throw WriteError("a database password has at most 20 characters");
    if (password.find(u'\0') != std::u16string::npos)
        throw WriteError("a database password may not hold the character U+0000");
    if (!std::isfinite(options.creationDate))
        throw WriteError("the creation date is not a number");
    if (table.rows.size() > UINT32_MAX)
        throw WriteError("too many rows");
    const double date = options.creationDate == 0 ? CurrentDate() : options.creationDate;

    // Definitions: the catalog's and the user table's, with their usage-map rows numbered in advance.
    TableDef catalog = CatalogDefinition();
    TableDef user;
    user.rowCount = static_cast<std::uint32_t>(table.rows.size());
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        ColumnDef def;
        def.name = columnNames[c];
        def.compressedUnicode = true;
        if (table.columns[c].kind == ColumnKind::Text) {
            def.type = kTypeText;
            def.size = 2 * kMaxTextChars;
        } else {
            def.type = kTypeMemo;
        }
        user.columns.push_back(std::move(def));
    }
    std::size_t mapRows = 0;
    auto nextMapRow = [&mapRows] {
        std::size_t k = mapRows++;
        return RowPointer(static_cast<std::uint32_t>(kFirstMapPage + k / kMapRowsPerPage),
                          k % kMapRowsPerPage);
    };
    for (TableDef *def : {&catalog, &user}) {
        def->usedMap = nextMapRow();
        def->freeMap = nextMapRow();
        for (ColumnDef &c : def->columns)
            if (c.IsLong()) {
                c.longValueUsedMap = nextMapRow();
                c.longValueFreeMap = nextMapRow();
            }
    }
    const std::size_t mapPages = (mapRows + kMapRowsPerPage - 1) / kMapRowsPerPage;
    const std::vector<std::vector<std::uint8_t>> catalogRows{
        CatalogRow(kTablesContainerId, kRootId, u"Tables", kObjectContainer, date, kSystemObjectFlag),
        CatalogRow(kDatabasesContainerId, kRootId, u"Databases", kObjectContainer, date, kSystemObjectFlag),
        CatalogRow(kRelationshipsContainerId, kRootId, u"Relationships", kObjectContainer, date,
                   kSystemObjectFlag),
        CatalogRow(static_cast<std::int32_t>(kCatalogDefinitionPage), kTablesContainerId, u"MSysObjects",
                   kObjectTable, date, kSystemObjectFlag),
        CatalogRow(static_cast<std::int32_t>(kUserDefinitionPage), kTablesContainerId, tableName,
                   kObjectTable, date, 0),
    };
    catalog.rowCount = static_cast<std::uint32_t>(catalogRows.size());
    // Both definitions before the file is touched: a table too wide for its definition page fails here.
    std::unique_ptr<Page> catalogDefinition = BuildDefinition(catalog);
    std::unique_ptr<Page> userDefinition = BuildDefinition(user);

    PageFile file(path);
    for (std::uint32_t p = 0; p < kFirstMapPage + mapPages; ++p)
        file.Allocate();

    // The catalog's rows (its page number is one of those just reserved).
    RowPage catalogPage;
    catalogPage.OpenAt(file, kCatalogDataPage, OwnerField(kCatalogDefinitionPage));
    for (const std::vector<std::uint8_t> &row : catalogRows)
        catalogPage.AddRow(row.data(), row.size());
    catalogPage.Close(file);
    file.Put(kCatalogDefinitionPage, std::move(catalogDefinition));
    file.Put(kUserDefinitionPage, std::move(userDefinition));

    // The user table's rows and long values.
    RowWriter rows(table, file);
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        rows.Write(r, table.rows[r]);
    rows.Finish();

    // Usage maps, in the order their rows were numbered.
    std::vector<MapRow> maps;
    maps.reserve(mapRows);
    const std::vector<std::uint32_t> catalogPages{kCatalogDataPage};
    const std::vector<std::uint32_t> none;
    maps.push_back(BuildUsageMap(catalogPages, file));
    maps.push_back(BuildUsageMap(catalogPages, file));
    for (const ColumnDef &c : catalog.columns)
        if (c.IsLong()) {
            maps.push_back(BuildUsageMap(none, file));
            maps.push_back(BuildUsageMap(none, file));
        }
    maps.push_back(BuildUsageMap(rows.DataPages().pages, file));
    maps.push_back(BuildUsageMap(rows.DataPages().withRoom, file));
    for (std::size_t c = 0; c < user.columns.size(); ++c)
        if (user.columns[c].IsLong()) {
            maps.push_back(BuildUsageMap(rows.LongValuePages(c).pages, file));
            maps.push_back(BuildUsageMap(rows.LongValuePages(c).withRoom, file));
        }
    for (std::size_t m = 0; m < mapPages; ++m) {
        RowPage mapPage;
        mapPage.OpenAt(file, static_cast<std::uint32_t>(kFirstMapPage + m), OwnerField(0));
        for (std::size_t k = m * kMapRowsPerPage; k < maps.size() && k < (m + 1) * kMapRowsPerPage; ++k)
            mapPage.AddRow(maps[k].data(), maps[k].size());
        mapPage.Close(file);
    }

    WriteGlobalMapPage(file, file.PageCount());
    file.Put(0, BuildHeader(file, password, date));
    file.Close();
}

} // namespace lexora::jet4
