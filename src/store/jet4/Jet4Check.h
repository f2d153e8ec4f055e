#pragma once
// Our own walk over one table of a Jet 4.0 file, done before its rows are trusted: the table definition,
// its usage map, every data page it owns, every row's layout and every long value's pages. libmdb skips
// what it cannot read and follows whatever pointers it finds, so a cut or damaged file would come back as a
// shorter table, or a small file as gigabytes of text; this walk turns both into a DamageError.

#include "store/jet4/Jet4Header.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace lexora::jet4 {

class DamageError final : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The pages of a database file, as stored (the check decodes RC4-encoded pages itself).
class PageSource {
  public:
    virtual ~PageSource() = default;
    virtual std::uint32_t PageCount() const = 0;
    // Fills out (kPageSize bytes) with page n < PageCount(); false on a read error.
    virtual bool ReadPage(std::uint32_t n, std::uint8_t *out) const = 0;
    // Pages first … first + count - 1, all below PageCount(), at once.
    virtual bool ReadPages(std::uint32_t first, std::uint32_t count, std::uint8_t *out) const {
        for (std::uint32_t i = 0; i < count; ++i)
            if (!ReadPage(first + i, out + static_cast<std::size_t>(i) * kPageSize))
                return false;
        return true;
    }
};

// Pages read with pread from an open descriptor of size `size` bytes.
class FilePages final : public PageSource {
  public:
    FilePages(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint32_t PageCount() const override;
    bool ReadPage(std::uint32_t n, std::uint8_t *out) const override;
    bool ReadPages(std::uint32_t first, std::uint32_t count, std::uint8_t *out) const override;

  private:
    int fd_;
    std::uint64_t size_;
};

// Pages of an image in memory (a trailing partial page is not a page).
class MemoryPages final : public PageSource {
  public:
    explicit MemoryPages(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint32_t PageCount() const override;
    bool ReadPage(std::uint32_t n, std::uint8_t *out) const override;

  private:
    std::span<const std::uint8_t> bytes_;
};

struct TableShape {
    std::uint32_t definedRows = 0;    // the row count the table definition keeps
    std::uint32_t rows = 0;           // live rows found on the table's data pages (equal to definedRows)
    std::uint32_t dataPages = 0;      // pages the table's usage map lists
    std::uint64_t longValueBytes = 0; // bytes of all long values, in-row and on long-value pages
    std::uint64_t valueBytes = 0;     // bytes of all variable-length values as stored
    std::uint32_t columns = 0;
};

// One column as the table definition describes it.
struct ColumnLayout {
    std::uint8_t type = 0;
    std::uint16_t number = 0;
    std::uint16_t varIndex = 0;
    bool fixed = false;
    std::uint16_t fixedOffset = 0;
    std::uint16_t size = 0;
};

// What the walk learnt about a table, for a reader of its rows.
struct TableLayout {
    std::vector<std::uint8_t> definition; // the definition's bytes, its continuation pages joined
    std::size_t namesAt = 0;              // where the column names begin in it
    std::vector<ColumnLayout> columns;    // in the definition's order
    std::uint16_t varColumns = 0;
    std::vector<std::uint32_t> dataPages; // the pages the usage map lists, ascending
};

// Walks the table whose definition starts on `definitionPage`. dbKey is the header's page key (0: pages
// are not encoded). Throws DamageError naming the first fault found; never reads outside the pages.
// When `layout` is given, it receives the definition and the data pages of a table that passed.
TableShape CheckTable(const PageSource &pages, std::uint32_t dbKey, std::uint32_t definitionPage,
                      TableLayout *layout = nullptr);

} // namespace lexora::jet4
