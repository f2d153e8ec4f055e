#include "store/TableReader.h"

#include "store/jet4/Jet4Check.h"
#include "store/jet4/Jet4Header.h"
#include "store/jet4/Jet4Table.h"

#include <cerrno>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace lexora::store {
namespace {

thread_local TableReaderUsed lastReader = TableReaderUsed::None;

// The whole file, read with pread (not mapped: a file cut short by another process while it is read must
// give a short read, not a bus error). Empty when it cannot be read whole.
std::unique_ptr<std::uint8_t[]> ReadWhole(int fd, std::size_t size) {
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]);
    if (!bytes)
        return bytes;
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(fd, bytes.get() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return nullptr;
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

} // namespace

TableReaderUsed LastTableReader() {
    return lastReader;
}

void ReadTable(int fd, const std::string &table,
               const std::function<void(const std::vector<std::string> &)> &onColumns,
               const std::function<void(std::vector<std::string> &)> &onRow, const TableReadLimits &limits) {
    lastReader = TableReaderUsed::None;
    struct stat st {};
    bool columnsGiven = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(jet4::kPageSize)) {
        const auto size = static_cast<std::size_t>(st.st_size);
        if (std::unique_ptr<std::uint8_t[]> image = ReadWhole(fd, size)) {
            std::span<std::uint8_t> bytes(image.get(), size);
            jet4::DecodePages(bytes, jet4::ParseHeader(bytes).dbKey);
            try {
                jet4::ReadTableRows(
                    bytes, table,
                    [&](const std::vector<std::string> &names) {
                        columnsGiven = true;
                        onColumns(names);
                    },
                    onRow);
                lastReader = TableReaderUsed::Ours;
                return;
            } catch (const jet4::DamageError &e) {
                if (columnsGiven)
                    throw TableReadError(ReadFailure::Damaged, e.what());
            } catch (const jet4::UnsupportedTable &e) {
                if (columnsGiven) // the decoder finds all of these before the first row
                    throw TableReadError(ReadFailure::Damaged, e.what());
            } catch (const jet4::NoSuchTable &) {
            }
        }
    }
    // Refused, damaged or absent: libmdb reads it, and the errors are the ones it always gave.
    lastReader = TableReaderUsed::Libmdb;
    ReadTableIsolated(fd, table, onColumns, onRow, limits);
}

} // namespace lexora::store
