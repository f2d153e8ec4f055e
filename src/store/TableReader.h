#pragma once
// Reads one table of a dictionary file: with our own decoder in this process (store/jet4/Jet4Table.h)
// when it reads the file as libmdb would, else with the libmdb reader in a child (MdbRowReader.h).

#include "store/MdbRowReader.h"

namespace lexora::store {

// As ReadTableIsolated, with the same errors and messages: a file our decoder refuses for any reason,
// damage included, is read (and judged) by the libmdb reader.
//
// With `onDiscard`, our decoder reads the rows in one pass and may give up after it has given some: it then
// calls onDiscard (everything given so far is void), and the libmdb reader gives the columns and all the
// rows again from the start. Without it, our decoder first checks every row without giving any (a second
// pass), so that a caller that cannot drop rows never has to.
void ReadTable(int fd, const std::string &table,
               const std::function<void(const std::vector<std::string> &)> &onColumns,
               const std::function<void(std::vector<std::string> &)> &onRow,
               const TableReadLimits &limits = {}, const std::function<void()> &onDiscard = nullptr);

// Which reader the last ReadTable of this thread used (for tests and benchmarks).
enum class TableReaderUsed { None, Ours, Libmdb };
TableReaderUsed LastTableReader();

} // namespace lexora::store
