#include "store/TableReader.h"

#include "store/jet4/Jet4Check.h"
#include "store/jet4/Jet4Header.h"
#include "store/jet4/Jet4Table.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lexora::store {
namespace {

thread_local TableReaderUsed lastReader = TableReaderUsed::None;

} // namespace

TableReaderUsed LastTableReader() {
    return lastReader;
}

void ReadTable(int fd, const std::string &table,
               const std::function<void(const std::vector<std::string> &)> &onColumns,
               const std::function<void(std::vector<std::string> &)> &onRow, const TableReadLimits &limits,
               const std::function<void()> &onDiscard) {
    lastReader = TableReaderUsed::None;
    struct stat st {};
    bool columnsGiven = false;
    std::vector<std::uint8_t> page0(jet4::kPageSize);
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        ::pread(fd, page0.data(), page0.size(), 0) == static_cast<ssize_t>(page0.size())) {
        // Read with pread, not mapped: a file cut short by another process while it is read gives a short
        // read, which is damage, and never a bus error.
        const jet4::FilePages pages(fd, static_cast<std::uint64_t>(st.st_size));
        jet4::ReadOptions options;
        options.checkFirst = !onDiscard;
        // What ours gives up on once rows were given is void: libmdb reads the whole table again.
        auto giveUp = [&](const char *why) {
            if (!columnsGiven)
                return;
            if (!onDiscard)
                throw TableReadError(ReadFailure::Damaged, why);
            onDiscard();
            columnsGiven = false;
        };
        try {
            jet4::ReadTableRows(
                pages, jet4::ParseHeader(page0).dbKey, table,
                [&](const std::vector<std::string> &names) {
                    columnsGiven = true;
                    onColumns(names);
                },
                onRow, options);
            lastReader = TableReaderUsed::Ours;
            return;
        } catch (const jet4::DamageError &e) {
            giveUp(e.what());
        } catch (const jet4::UnsupportedTable &e) {
            giveUp(e.what()); // without onDiscard, the decoder finds all of these before the first row
        } catch (const jet4::NoSuchTable &) {
        }
    }
    // Refused, damaged or absent: libmdb reads it, and the errors are the ones it always gave.
    lastReader = TableReaderUsed::Libmdb;
    ReadTableIsolated(fd, table, onColumns, onRow, limits);
}

} // namespace lexora::store
