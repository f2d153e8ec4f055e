/*
 * Stores a table's rows as one block of zero-terminated values with offsets, and keeps an index of
 * rows sorted by the value in the column named slc, for range lookups. A Builder appends rows
 * through AddRow and switches from per-row starts with 16-bit offsets to one 32-bit offset per
 * value when a row grows past 65535 bytes. Finish sorts the index and hands out a read-only arena.
 * WriteImage serialises an arena into one flat image. FromImage checks such an image in full and
 * then reads it in place, holding its owner alive, and DropResidentPages lets the kernel drop that
 * image's pages.
 */
#include "store/RowArena.h"

#include "text/GbkText.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

namespace lexora::store {
namespace {

// A 16-byte field; the literal's unused bytes are zeros, and FromImage compares all sixteen.
constexpr char kImageMagic[16] = "lexora rows";
constexpr std::uint32_t kImageVersion = 2;
// Written in the host's byte order; an image from a host of the other order reads back as another
// number and is refused.
constexpr std::uint32_t kByteOrder = 0x01020304;
// Bounds the column count of an image, which keeps rows * columns and the sizes derived from it
// well within 64 bits.
constexpr std::size_t kMaxColumns = 4096;

// Written and read as raw memory with no padding (80 bytes, checked below), so its field order and
// types fix the file format.
struct ImageHeader {
    char magic[16];
    std::uint32_t version;
    std::uint32_t byteOrder;
    std::uint64_t rows, columns;
    // -1 when no column is named slc.
    std::int64_t slcColumn;
    // How many rows at the front of the order have an empty abbreviation.
    std::uint64_t nullSlc;
    std::uint64_t namesBytes; // the names, each followed by a zero byte, padded with zeros to 8 bytes
    std::uint64_t valueBytes;
    std::uint64_t wide; // 1: an offset into the values for each value; 0: row starts and 16-bit offsets
};
static_assert(sizeof(ImageHeader) == 80);

// Folds only ASCII capitals; every other byte, including those of multi-byte characters, compares
// as it is.
inline unsigned char Fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Position of the first column whose name lowers to "slc", or -1.
int FindSlc(const std::vector<std::string> &names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (text::AsciiLower(names[i]) == "slc")
            return static_cast<int>(i);
    return -1;
}

// The first eight folded bytes, the first in the highest place: keys compare as the texts' beginnings do.
std::uint64_t Prefix(std::string_view s) {
    // Example: "Ab" gives 0x6162000000000000; shorter texts are padded with zero, so they sort
    // before longer ones with the same start.
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i)
        key = (key << 8) | (i < s.size() ? Fold(static_cast<unsigned char>(s[i])) : 0u);
    return key;
}

} // namespace

// Byte order after ASCII folding, and a text that is a prefix of another sorts first: "ab" against
// "ABC" gives -1, "abd" against "ABC" gives 1.
int CompareAbbreviations(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(static_cast<unsigned char>(a[i])),
                            y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

RowArena::~RowArena() = default;

// The guess only reserves value space; rows may still grow past it.
RowArena::Builder::Builder(std::size_t expectBytes) : arena_(new RowArena) {
    arena_->ownBytes_.Reserve(expectBytes);
}

RowArena::Builder::~Builder() = default;

// Must come before the first AddRow, which lays out as many values per row as there are names at
// that moment.
void RowArena::Builder::SetColumns(const std::vector<std::string> &names) {
    arena_->names_ = names;
    arena_->slcColumn_ = FindSlc(names);
}

// Returns false and stores nothing of the row when the row count has reached 4294967295, when the
// values would pass 32-bit offsets, or when space cannot be reserved.
bool RowArena::Builder::AddRow(const std::vector<std::string> &cells) {
    RowArena &a = *arena_;
    if (a.rows_ >= std::numeric_limits<std::uint32_t>::max())
        return false;
    const std::size_t columns = a.names_.size();
    std::size_t length = 0;
    // Each non-empty cell costs its bytes plus a terminating zero; an empty cell costs nothing and
    // shows as an end equal to the previous one. Cells past the column count are ignored, missing
    // ones count as empty.
    for (std::size_t i = 0; i < columns && i < cells.size(); ++i)
        length += cells[i].empty() ? 0 : cells[i].size() + 1;
    const std::size_t start = a.ownBytes_.Size();
    if (start + length > std::numeric_limits<std::uint32_t>::max() || !a.ownBytes_.Reserve(length))
        return false;
    // A row's values are reached by 16-bit offsets from its start, so a row longer than 65535
    // bytes first switches the whole arena to 32-bit offsets.
    if (!a.wide_ && length > std::numeric_limits<std::uint16_t>::max() && !a.Widen())
        return false;
    // Every reservation comes before the first Push, so a false return leaves no part of this row
    // stored.
    if (a.wide_ ? !a.ownEnds_.Reserve(columns) : !a.ownNear_.Reserve(columns) || !a.ownStarts_.Reserve(1))
        return false;
    if (!a.wide_)
        a.ownStarts_.Push(static_cast<std::uint32_t>(start));
    // Example: cells "ab", "", "c" at start 10 append "ab\0c\0" and record ends 13, 13, 15, or
    // near offsets 3, 3, 5.
    for (std::size_t i = 0; i < columns; ++i) {
        const std::string_view cell = i < cells.size() ? std::string_view(cells[i]) : std::string_view();
        if (!cell.empty()) {
            a.ownBytes_.Append(cell.data(), cell.size());
            a.ownBytes_.Push('\0');
        }
        if (a.wide_)
            a.ownEnds_.Push(static_cast<std::uint32_t>(a.ownBytes_.Size()));
        else
            a.ownNear_.Push(static_cast<std::uint16_t>(a.ownBytes_.Size() - start));
    }
    ++a.rows_;
    return true;
}

// From row starts and offsets within rows to an offset for every value, for a row too long for the first.
bool RowArena::Widen() {
    const std::size_t columns = names_.size();
    // One 32-bit end per value for the rows so far; AddRow then reserves the current row's ends
    // itself.
    if (!ownEnds_.Reserve(rows_ * columns))
        return false;
    for (std::size_t r = 0; r < rows_; ++r)
        for (std::size_t c = 0; c < columns; ++c)
            ownEnds_.Push(ownStarts_.Data()[r] + ownNear_.Data()[r * columns + c]);
    ownStarts_.Clear();
    ownNear_.Clear();
    wide_ = true;
    return true;
}

// Points the read views at the builder's own storage, sorts and gives the arena away; the Builder
// holds nothing afterwards, so this is called once.
std::shared_ptr<const RowArena> RowArena::Builder::Finish() {
    RowArena &a = *arena_;
    a.bytes_ = a.ownBytes_.Data();
    a.byteCount_ = a.ownBytes_.Size();
    if (a.wide_) {
        a.ends_ = a.ownEnds_.Data();
    } else {
        a.starts_ = a.ownStarts_.Data();
        a.near_ = a.ownNear_.Data();
    }
    a.Sort();
    return std::shared_ptr<const RowArena>(arena_.release());
}

// Builds order_: rows with an empty abbreviation first in row order, counted in nullSlc_, then the
// others ascending by CompareAbbreviations, with ties kept in row order.
void RowArena::Sort() {
    ownOrder_.clear();
    nullSlc_ = 0;
    if (slcColumn_ < 0) {
        order_ = nullptr;
        return;
    }
    ownOrder_.reserve(rows_);
    // Sorting small keys spares fetching each abbreviation for most comparisons; only equal first
    // eight folded bytes send the comparison to the texts.
    struct Key {
        std::uint64_t prefix;
        std::uint32_t row;
        std::uint32_t size;
    };
    std::vector<Key> keys;
    keys.reserve(rows_);
    for (std::size_t r = 0; r < rows_; ++r) {
        const std::string_view slc = Abbreviation(static_cast<std::uint32_t>(r));
        if (slc.empty())
            ownOrder_.push_back(static_cast<std::uint32_t>(r)); // NULL first, by row
        else
            keys.push_back(
                {Prefix(slc), static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(slc.size())});
    }
    nullSlc_ = ownOrder_.size();
    std::sort(keys.begin(), keys.end(), [this](const Key &x, const Key &y) {
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix;
        // Equal prefixes with both texts at most eight bytes long mean equal texts, so only the
        // row number is left.
        if (x.size > 8 || y.size > 8) {
            // The same first eight bytes: the rest decides.
            const int c = CompareAbbreviations(Abbreviation(x.row).substr(8), Abbreviation(y.row).substr(8));
            if (c != 0)
                return c < 0;
        }
        // Row order breaks ties, so equal abbreviations keep table order, which FromImage checks.
        return x.row < y.row;
    });
    for (const Key &k : keys)
        ownOrder_.push_back(k.row);
    order_ = ownOrder_.data();
}

// Returns positions in the order, not row numbers, as a half-open range over the non-empty
// abbreviations; with neither bound it is nullSlc_ to the row count, without an slc column it is
// empty. Example: positions 1 to 4 holding "a", "b", "b", "c" and an inclusive "b" for both bounds
// give {2, 4}.
std::pair<std::size_t, std::size_t> RowArena::AbbreviationRange(const std::optional<Bound> &low,
                                                                const std::optional<Bound> &high) const {
    if (slcColumn_ < 0)
        return {0, 0};
    const std::uint32_t *begin = order_ + nullSlc_, *end = order_ + rows_;
    const std::uint32_t *from = begin, *to = end;
    // partition_point is a binary search, valid because positions from nullSlc_ on are sorted by
    // CompareAbbreviations.
    if (low) {
        from = low->inclusive
                   ? std::partition_point(begin, end,
                                          [&](std::uint32_t r) {
                                              return CompareAbbreviations(Abbreviation(r), low->text) < 0;
                                          })
                   : std::partition_point(begin, end, [&](std::uint32_t r) {
                         return CompareAbbreviations(Abbreviation(r), low->text) <= 0;
                     });
    }
    if (high) {
        to = high->inclusive
                 ? std::partition_point(begin, end,
                                        [&](std::uint32_t r) {
                                            return CompareAbbreviations(Abbreviation(r), high->text) <= 0;
                                        })
                 : std::partition_point(begin, end, [&](std::uint32_t r) {
                       return CompareAbbreviations(Abbreviation(r), high->text) < 0;
                   });
    }
    // A low bound above the high one gives an empty range, not a reversed one.
    if (to < from)
        to = from;
    return {static_cast<std::size_t>(from - order_), static_cast<std::size_t>(to - order_)};
}

// Writes header, names, offsets, order and values, in that order, through write, stopping at its
// first false; FromImage expects exactly this sequence and these sizes.
bool RowArena::WriteImage(const std::function<bool(const void *, std::size_t)> &write) const {
    std::string names;
    for (const auto &name : names_) {
        names += name;
        names.push_back('\0');
    }
    // Example: names "id" and "slc" make "id\0slc\0", 7 bytes padded to 8, so the offsets start
    // 8-byte aligned after the 80-byte header.
    names.resize((names.size() + 7) / 8 * 8, '\0');
    ImageHeader h{};
    std::memcpy(h.magic, kImageMagic, sizeof h.magic);
    h.version = kImageVersion;
    h.byteOrder = kByteOrder;
    h.rows = rows_;
    h.columns = names_.size();
    h.slcColumn = slcColumn_;
    h.nullSlc = nullSlc_;
    h.namesBytes = names.size();
    h.valueBytes = byteCount_;
    // An arena with no cells has no offsets at all and is written as narrow.
    h.wide = ends_ ? 1 : 0;
    const std::size_t cells = rows_ * names_.size();
    // The 16-bit offsets padded to 4 bytes, so that the order after them is aligned.
    const std::uint16_t pad = 0;
    // Narrow: one 32-bit start per row, then one 16-bit offset per cell; an odd cell count adds
    // one zero 16-bit word.
    auto offsets = [&] {
        if (cells == 0)
            return true;
        if (ends_)
            return write(ends_, cells * sizeof(std::uint32_t));
        return write(starts_, rows_ * sizeof(std::uint32_t)) && write(near_, cells * sizeof(std::uint16_t)) &&
               (cells % 2 == 0 || write(&pad, sizeof pad));
    };
    return write(&h, sizeof h) && write(names.data(), names.size()) && offsets() &&
           (slcColumn_ < 0 || rows_ == 0 || write(order_, rows_ * sizeof(std::uint32_t))) &&
           (byteCount_ == 0 || write(bytes_, byteCount_));
}

// Returns null for any image it does not fully accept; on success the arena reads data in place.
// data must be 8-byte aligned so that the 32- and 16-bit arrays inside it are aligned.
std::shared_ptr<const RowArena> RowArena::FromImage(std::shared_ptr<const void> keep, const void *data,
                                                    std::size_t size) {
    if (size < sizeof(ImageHeader) || reinterpret_cast<std::uintptr_t>(data) % 8 != 0)
        return nullptr;
    ImageHeader h;
    std::memcpy(&h, data, sizeof h);
    if (std::memcmp(h.magic, kImageMagic, sizeof h.magic) != 0 || h.version != kImageVersion ||
        h.byteOrder != kByteOrder)
        return nullptr;
    if (h.columns == 0 || h.columns > kMaxColumns || h.rows > std::numeric_limits<std::uint32_t>::max() ||
        h.valueBytes > std::numeric_limits<std::uint32_t>::max() || h.namesBytes % 8 != 0 ||
        h.slcColumn < -1 || h.slcColumn >= static_cast<std::int64_t>(h.columns) || h.nullSlc > h.rows ||
        (h.slcColumn < 0 && h.nullSlc != 0) || h.wide > 1)
        return nullptr;
    // Every size is bounded above, so none of these sums can overflow.
    const bool wide = h.wide == 1;
    const std::uint64_t cells = h.rows * h.columns;
    // Example: 3 rows of 3 columns, narrow, give 12 bytes of starts plus 18 bytes of offsets
    // rounded up to 20, 32 in all.
    const std::uint64_t offsetBytes = cells == 0 ? 0
                                      : wide     ? cells * 4
                                                 : h.rows * 4 + (cells * 2 + 3) / 4 * 4;
    const std::uint64_t orderCount = h.slcColumn < 0 ? 0 : h.rows;
    // namesBytes is the one size the checks above do not bound, so it is compared with the image
    // size before the sum below.
    if (h.namesBytes > size)
        return nullptr;
    const std::uint64_t need = sizeof h + h.namesBytes + offsetBytes + orderCount * 4 + h.valueBytes;
    // The image must be exactly as large as its parts, with no trailing bytes.
    if (need != size)
        return nullptr;
    const char *base = static_cast<const char *>(data);
    const char *names = base + sizeof h;
    const char *offsets = names + h.namesBytes;
    const auto *ends = reinterpret_cast<const std::uint32_t *>(offsets);   // wide
    const auto *starts = reinterpret_cast<const std::uint32_t *>(offsets); // else
    const auto *near = reinterpret_cast<const std::uint16_t *>(offsets + h.rows * 4);
    const auto *order = reinterpret_cast<const std::uint32_t *>(offsets + offsetBytes);
    const char *bytes = reinterpret_cast<const char *>(order + orderCount);

    std::unique_ptr<RowArena> a(new RowArena);
    // The names: as many as the columns, none empty or twice (letter case aside), zeros after them.
    {
        std::size_t at = 0;
        std::vector<std::string> lowered;
        for (std::uint64_t i = 0; i < h.columns; ++i) {
            // Each name must end with a zero inside the names area.
            const void *zero = std::memchr(names + at, '\0', h.namesBytes - at);
            if (!zero)
                return nullptr;
            const std::size_t end = static_cast<std::size_t>(static_cast<const char *>(zero) - names);
            std::string name(names + at, end - at);
            std::string key = text::AsciiLower(name);
            if (name.empty() || std::find(lowered.begin(), lowered.end(), key) != lowered.end())
                return nullptr;
            lowered.push_back(std::move(key));
            a->names_.push_back(std::move(name));
            at = end + 1;
        }
        for (; at < h.namesBytes; ++at)
            if (names[at] != '\0')
                return nullptr;
    }
    // The recorded slc column must be the one the names themselves give.
    if (FindSlc(a->names_) != h.slcColumn)
        return nullptr;
    // The offsets rise, rows follow each other without a gap, the last ends at the values' end, and every
    // value ends with its only zero byte.
    std::uint64_t filled = 0;
    std::uint64_t last = 0;
    for (std::uint64_t r = 0, i = 0; r < h.rows; ++r) {
        // In the narrow layout each row must begin where the previous one ended.
        if (!wide && starts[r] != last)
            return nullptr;
        for (std::uint64_t c = 0; c < h.columns; ++c, ++i) {
            const std::uint64_t end = wide ? ends[i] : std::uint64_t{starts[r]} + near[i];
            if (end < last || end > h.valueBytes)
                return nullptr;
            if (end != last) {
                // An end past the previous one marks a non-empty value, whose last byte must be
                // its zero.
                if (bytes[end - 1] != '\0')
                    return nullptr;
                ++filled;
            }
            last = end;
        }
    }
    // With an odd cell count, the padding word after the offsets must be zero.
    if (last != h.valueBytes || (!wide && cells % 2 == 1 && near[cells] != 0))
        return nullptr;
    std::uint64_t zeros = 0;
    // Every zero in the values is counted; matching filled shows no value holds a zero before its
    // end.
    for (const char *p = bytes, *stop = bytes + h.valueBytes;
         (p = static_cast<const char *>(std::memchr(p, '\0', static_cast<std::size_t>(stop - p)))) != nullptr;
         ++p)
        ++zeros;
    if (zeros != filled)
        return nullptr;

    a->slcColumn_ = static_cast<int>(h.slcColumn);
    a->rows_ = static_cast<std::size_t>(h.rows);
    a->nullSlc_ = static_cast<std::size_t>(h.nullSlc);
    a->bytes_ = bytes;
    a->byteCount_ = static_cast<std::size_t>(h.valueBytes);
    // With no cells the offsets area is empty and neither layout's pointers are set.
    a->ends_ = wide && cells ? ends : nullptr;
    a->starts_ = wide || cells == 0 ? nullptr : starts;
    a->near_ = wide || cells == 0 ? nullptr : near;
    a->order_ = orderCount ? order : nullptr;
    // The order: every row once, the NULL abbreviations first by row, then the others in order.
    if (orderCount) {
        // Abbreviation() can be used here because the offsets and values were checked above.
        std::vector<bool> seen(a->rows_);
        for (std::size_t i = 0; i < a->rows_; ++i) {
            const std::uint32_t r = order[i];
            if (r >= a->rows_ || seen[r])
                return nullptr;
            seen[r] = true;
            const std::string_view slc = a->Abbreviation(r);
            if ((i < a->nullSlc_) != slc.empty())
                return nullptr;
            // No comparison is made across the boundary between the empty abbreviations and the
            // sorted ones.
            if (i > 0 && i != a->nullSlc_) {
                const std::uint32_t p = order[i - 1];
                // Within the empty block rows must rise; after it abbreviations must not fall, and
                // equal ones must have rising rows, the order Sort produces.
                const int c = i < a->nullSlc_ ? 0 : CompareAbbreviations(a->Abbreviation(p), slc);
                if (c > 0 || (c == 0 && p >= r))
                    return nullptr;
            }
        }
    }
    // keep_ holds the owner of data for as long as the arena lives; image_ and imageSize_ serve
    // DropResidentPages.
    a->keep_ = std::move(keep);
    a->image_ = data;
    a->imageSize_ = size;
    return std::shared_ptr<const RowArena>(a.release());
}

// Does nothing for an arena built in memory, whose image_ is null, or when the image does not
// begin on a page boundary, as madvise needs an aligned address.
void RowArena::DropResidentPages() const {
    if (!image_)
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(image_);
    if (page == 0 || begin % page != 0)
        return;
    // Pages of a private mapping that was never written are only the file's: dropped, they are read
    // from it again when touched.
    ::madvise(const_cast<void *>(image_), imageSize_, MADV_DONTNEED);
}

} // namespace lexora::store
