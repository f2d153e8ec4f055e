#pragma once
// Reads one table of a Jet database with libmdb, in a child process: a damaged file can make a
// reader crash or loop, and neither may take the program down or hang it.

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lexora::store {

enum class ReadFailure {
    NoTable, // the database has no table of that name
    Damaged, // the reader failed, crashed or stalled on the file
};

class TableReadError final : public std::runtime_error {
  public:
    TableReadError(ReadFailure kind, const std::string &message) : std::runtime_error(message), kind_(kind) {}
    ReadFailure Kind() const { return kind_; }

  private:
    ReadFailure kind_;
};

// The reader made no progress for longer than the limit allows.
class ReaderStalled final : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TableReadLimits {
    std::chrono::milliseconds stall{10000}; // no progress from the reader for this long: damaged
    std::size_t maxRows = 0;                // 0: derived from the file size
};

// Calls onColumns once with the column names, then onRow for every row in the table's order.
// Values are UTF-8; libmdb reads NULL and "" alike, both come as "". Throws TableReadError.
// Before the first row, our own walk of the table (store/jet4/Jet4Check.h) must agree with the table's
// definition; at the end, the rows read must be exactly the rows the definition counts.
// `fd` is an open regular file (see RegularFile.h); the child reads that very file, whatever its name
// means by then.
void ReadTableIsolated(int fd, const std::string &table,
                       const std::function<void(const std::vector<std::string> &)> &onColumns,
                       const std::function<void(std::vector<std::string> &)> &onRow,
                       const TableReadLimits &limits = {});

// The same for a file named by its path (refused when it is not a regular file).
void ReadTableIsolated(const std::string &path, const std::string &table,
                       const std::function<void(const std::vector<std::string> &)> &onColumns,
                       const std::function<void(std::vector<std::string> &)> &onRow,
                       const TableReadLimits &limits = {});

} // namespace lexora::store
