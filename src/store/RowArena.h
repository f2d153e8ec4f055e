#pragma once
// The rows of one load, decoded once and kept as they are: every value as UTF-8 followed by a zero byte,
// the values back to back in one block, row by row, column by column. Where each value ends is kept as a
// 16-bit offset from its row's first byte (with a 32-bit start for each row), or, once a row is longer
// than 16 bits reach, as a 32-bit offset into the block for every value. An empty value reads as NULL. Rows
// are numbered from 0 here; SQL sees row i as rowid i + 1, which is the row's place in the file.
//
// With an abbreviation column (`slc`, letter case aside), the arena also keeps the rows in the order
// `order by slc` gives: rows whose abbreviation is NULL first, then by the abbreviation compared without
// regard to ASCII case (byte by byte after folding A-Z to a-z, a shorter text before a longer one it
// begins), equal ones by row.
//
// An arena can be written as an image (its own format, see WriteImage) and taken back from one, in place:
// the image's memory is used as it is (a mapped file, for instance), after every check that keeps reading
// it safe.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lexora::store {

class RowArena final {
  public:
    // Fills an arena from a table reader's callbacks.
    class Builder final {
      public:
        // `expectBytes`: a guess at the values' size, reserved up front (untouched memory costs nothing).
        explicit Builder(std::size_t expectBytes = 0);
        ~Builder();
        void SetColumns(const std::vector<std::string> &names);
        // False when the arena cannot take the row (its offsets would pass 4 GiB, or 2^32 rows).
        bool AddRow(const std::vector<std::string> &cells);
        // Sorts the abbreviations and hands the arena over; the builder is empty afterwards.
        std::shared_ptr<const RowArena> Finish();

      private:
        std::unique_ptr<RowArena> arena_;
    };

    ~RowArena();
    RowArena(const RowArena &) = delete;
    RowArena &operator=(const RowArena &) = delete;

    std::size_t Rows() const { return rows_; }
    std::size_t Columns() const { return names_.size(); }
    const std::vector<std::string> &Names() const { return names_; }
    // The abbreviation column, or -1.
    int SlcColumn() const { return slcColumn_; }

    // The value of a cell ("" for NULL); `row` from 0.
    std::string_view Value(std::size_t row, std::size_t column) const {
        const auto [begin, end] = Span(row, column);
        return end == begin ? std::string_view() : std::string_view(bytes_ + begin, end - begin - 1);
    }
    // The same as a zero-terminated text; nullptr for NULL.
    const char *Text(std::size_t row, std::size_t column) const {
        const auto [begin, end] = Span(row, column);
        return end == begin ? nullptr : bytes_ + begin;
    }

    // Every row in the order of the abbreviations (see above); empty without an abbreviation column.
    std::span<const std::uint32_t> Order() const { return {order_, slcColumn_ < 0 ? 0 : rows_}; }
    // How many rows lead Order() with a NULL abbreviation.
    std::size_t NullAbbreviations() const { return nullSlc_; }
    // The places in Order() whose abbreviation lies between the bounds (compared as in Order(); a bound
    // given in any letter case); none given is no bound. Never includes the NULL abbreviations.
    struct Bound {
        std::string_view text;
        bool inclusive = true;
    };
    std::pair<std::size_t, std::size_t> AbbreviationRange(const std::optional<Bound> &low,
                                                          const std::optional<Bound> &high) const;

    // The image: a header, the column names, the offsets, the order and the values. `write` gets the
    // pieces in turn and returns false to stop; false when it did.
    bool WriteImage(const std::function<bool(const void *, std::size_t)> &write) const;
    // An arena over `size` bytes of image at `data` (8-byte aligned), which must stay as they are while
    // `keep` lives; the arena holds `keep`. nullptr when the image does not check in every part.
    static std::shared_ptr<const RowArena> FromImage(std::shared_ptr<const void> keep, const void *data,
                                                     std::size_t size);
    // For an arena over a mapped image that was read through once (checked, its abbreviations listed):
    // lets the system take back the pages, so that only those a query reads again are the program's. The
    // image must be a file's that is never written in place. Does nothing for an arena of its own.
    void DropResidentPages() const;

  private:
    RowArena() = default;
    // Where a cell's bytes (its value and the zero after it) begin and end in the block.
    std::pair<std::uint32_t, std::uint32_t> Span(std::size_t row, std::size_t column) const {
        const std::size_t cell = row * names_.size() + column;
        if (ends_)
            return {cell == 0 ? 0 : ends_[cell - 1], ends_[cell]};
        const std::uint32_t base = starts_[row];
        return {base + (column == 0 ? 0u : near_[cell - 1]), base + near_[cell]};
    }
    bool Widen();
    void Sort();
    std::string_view Abbreviation(std::uint32_t row) const {
        return Value(row, static_cast<std::size_t>(slcColumn_));
    }

    std::vector<std::string> names_;
    const void *image_ = nullptr; // the image an arena was made over, and its size
    std::size_t imageSize_ = 0;
    int slcColumn_ = -1;
    std::size_t rows_ = 0;
    std::size_t nullSlc_ = 0;
    // Views of the storage below, or of an image.
    const char *bytes_ = nullptr;
    std::size_t byteCount_ = 0;
    const std::uint32_t *ends_ = nullptr;   // the wide form: each value's end in the block
    const std::uint32_t *starts_ = nullptr; // else each row's start in the block
    const std::uint16_t *near_ = nullptr;   // and each value's end from its row's start
    const std::uint32_t *order_ = nullptr;
    // Storage that grows in place where it can (realloc of a large block moves its pages, not its bytes),
    // and is never cleared before it is written.
    template <typename T> class Growing final {
      public:
        Growing() = default;
        ~Growing() { std::free(data_); }
        Growing(const Growing &) = delete;
        Growing &operator=(const Growing &) = delete;
        T *Data() const { return data_; }
        std::size_t Size() const { return size_; }
        // Room for `n` more; false when there is no memory for it.
        bool Reserve(std::size_t n) {
            if (size_ + n <= capacity_)
                return true;
            std::size_t want = std::max(capacity_ * 2, size_ + n);
            if (want < 1024)
                want = 1024;
            void *grown = std::realloc(data_, want * sizeof(T));
            if (!grown)
                return false;
            data_ = static_cast<T *>(grown);
            capacity_ = want;
            return true;
        }
        // Only after Reserve.
        void Append(const T *from, std::size_t n) {
            std::memcpy(data_ + size_, from, n * sizeof(T));
            size_ += n;
        }
        void Push(T v) { data_[size_++] = v; }
        void Clear() {
            std::free(data_);
            data_ = nullptr;
            size_ = capacity_ = 0;
        }

      private:
        T *data_ = nullptr;
        std::size_t size_ = 0, capacity_ = 0;
    };
    // Owned storage of a built arena.
    Growing<char> ownBytes_;
    Growing<std::uint32_t> ownEnds_, ownStarts_;
    Growing<std::uint16_t> ownNear_;
    bool wide_ = false;
    std::vector<std::uint32_t> ownOrder_;
    // What an image's memory belongs to.
    std::shared_ptr<const void> keep_;
};

// Compares two abbreviations as Order() does (without regard to ASCII case; unsigned bytes).
int CompareAbbreviations(std::string_view a, std::string_view b);

} // namespace lexora::store
