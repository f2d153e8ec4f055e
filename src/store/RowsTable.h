#pragma once
// Table slcb as the SQL engine sees it: a read-only virtual table over the rows of one load (RowArena.h),
// with the file's column names in the file's order, each TEXT, `slc` COLLATE NOCASE. A query by row number
// reads one row; `slc` compared with =, <, <=, >, >= (without regard to ASCII case) is looked up in the
// abbreviations' order, and `order by slc` is served in that order (equal ones by row, as an index on the
// column gives them); everything else is a scan of the rows in the file's order, the engine applying the
// rest of the WHERE.

#include <memory>
#include <string>

struct sqlite3;

namespace lexora::store {

class RowArena;

// Creates table `table` in `db` over `rows`, which the database holds until it is closed. Returns false
// with the engine's message in `error`.
bool CreateRowsTable(sqlite3 *db, const std::string &table, std::shared_ptr<const RowArena> rows,
                     std::string &error);

} // namespace lexora::store
