/*
 * Serves a RowArena to SQLite as a read-only virtual table. CreateRowsTable registers a module per
 * table whose client data is a heap-held shared_ptr to the arena; Connect declares the schema from
 * the arena's column names and gives each Table its own copy of that pointer. BestIndex chooses a
 * plan as a bitmask in idxNum, and Filter turns it into a range [from, to) over either row numbers
 * or places in Order(). Next, Eof, Column and Rowid then walk that range through Cursor::Row.
 */
#include "store/RowsTable.h"

#include "store/RowArena.h"

#include <sqlite3.h>

#include <cstring>
#include <optional>

namespace lexora::store {
namespace {

// What xBestIndex chose, passed to xFilter as idxNum.
enum Plan : int {
    // The bits combine: `slc > 'b' order by slc desc` gives kOrdered | kDescending | kLow |
    // kLowOpen = 2 + 4 + 8 + 16 = 30.
    kByRowid = 1,    // argv[0]: the row number
    kOrdered = 2,    // in the abbreviations' order
    kDescending = 4, // ... backwards
    kLow = 8,        // argv: a lower bound on slc
    kLowOpen = 16,   // ... not included
    kHigh = 32,      // argv: an upper bound on slc
    kHighOpen = 64,  // ... not included
    kEqual = 128,    // one argv, both bounds
};

// The shared_ptr keeps the arena alive for as long as any connection to the table exists, so
// cursors can hold a plain pointer to it.
struct Table : sqlite3_vtab {
    std::shared_ptr<const RowArena> rows;
};

struct Cursor : sqlite3_vtab_cursor {
    const RowArena *rows = nullptr;
    const std::uint32_t *order = nullptr; // nullptr: the file's order
    std::size_t from = 0, to = 0;         // places in the order (or rows) to give
    std::size_t at = 0;                   // how many were given
    bool descending = false;
    std::size_t Row() const {
        // Descending counts back from `to`: with from 3 and to 7, at 0 gives place 6 and at 3
        // gives place 3. Eof stops before at reaches to - from, so the place never falls below
        // `from`.
        const std::size_t place = descending ? to - 1 - at : from + at;
        return order ? order[place] : place;
    }
};

// Doubles each quote so that any column or table name is a valid SQL identifier: a"b becomes
// "a""b".
std::string Quoted(const std::string &name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

int Connect(sqlite3 *db, void *aux, int, const char *const *, sqlite3_vtab **out, char **error) {
    // `aux` is the pointer that CreateRowsTable allocated; the line at 248 copies it, so the table
    // shares ownership of the arena.
    const auto &rows = *static_cast<std::shared_ptr<const RowArena> *>(aux);
    std::string schema = "CREATE TABLE x(";
    for (std::size_t i = 0; i < rows->Columns(); ++i) {
        schema += (i ? ", " : "") + Quoted(rows->Names()[i]) + " TEXT";
        // NOCASE makes the engine's comparisons and ORDER BY on slc follow the same ASCII case
        // folding as Order(), which is what lets BestIndex hand them to the arena.
        if (static_cast<int>(i) == rows->SlcColumn())
            schema += " COLLATE NOCASE";
    }
    schema += ")";
    if (int rc = sqlite3_declare_vtab(db, schema.c_str()); rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    auto *table = new (std::nothrow) Table();
    if (!table)
        return SQLITE_NOMEM;
    table->rows = rows;
    *out = table;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab *vtab) {
    delete static_cast<Table *>(vtab);
    return SQLITE_OK;
}

int BestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info) {
    const RowArena &rows = *static_cast<Table *>(vtab)->rows;
    const int slc = rows.SlcColumn();
    // Each variable holds an index into aConstraint, or -1 when there is none; a later usable
    // constraint of the same kind replaces an earlier one.
    int rowid = -1, equal = -1, low = -1, high = -1;
    bool lowOpen = false, highOpen = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (!c.usable)
            continue;
        // An iColumn of -1 is the rowid.
        if (c.iColumn == -1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            rowid = i;
            continue;
        }
        if (slc < 0 || c.iColumn != slc)
            continue;
        // Only comparisons under the column's own collation follow the abbreviations' order.
        const char *collation = sqlite3_vtab_collation(info, i);
        if (!collation || sqlite3_stricmp(collation, "NOCASE") != 0)
            continue;
        switch (c.op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
            equal = i;
            break;
        case SQLITE_INDEX_CONSTRAINT_GT:
        case SQLITE_INDEX_CONSTRAINT_GE:
            low = i;
            lowOpen = c.op == SQLITE_INDEX_CONSTRAINT_GT;
            break;
        case SQLITE_INDEX_CONSTRAINT_LT:
        case SQLITE_INDEX_CONSTRAINT_LE:
            high = i;
            highOpen = c.op == SQLITE_INDEX_CONSTRAINT_LT;
            break;
        default:
            break;
        }
    }
    // ORDER BY slc (either way) can come out of the abbreviations' order; the engine passes an ORDER BY
    // only when its collation is the column's.
    const bool bySlc = slc >= 0 && info->nOrderBy == 1 && info->aOrderBy[0].iColumn == slc;
    const bool descending = bySlc && info->aOrderBy[0].desc;
    // Adding one keeps the cost above zero even for an empty arena.
    const double n = static_cast<double>(rows.Rows()) + 1;
    int plan = 0;
    if (rowid >= 0) {
        plan = kByRowid;
        info->aConstraintUsage[rowid].argvIndex = 1;
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
        // A plan that yields at most one row is trivially in slc order.
        info->orderByConsumed = bySlc; // one row at most
    } else if (equal >= 0 || low >= 0 || high >= 0 || bySlc) {
        plan = kOrdered;
        int argv = 0;
        if (equal >= 0) {
            // Equal abbreviations come by row whichever way they are ordered, as from an index.
            plan |= kEqual;
            info->aConstraintUsage[equal].argvIndex = ++argv;
            info->estimatedCost = 10;
            info->estimatedRows = 4;
        } else {
            plan |= descending ? kDescending : 0;
            if (low >= 0) {
                plan |= kLow | (lowOpen ? kLowOpen : 0);
                info->aConstraintUsage[low].argvIndex = ++argv;
            }
            if (high >= 0) {
                plan |= kHigh | (highOpen ? kHighOpen : 0);
                info->aConstraintUsage[high].argvIndex = ++argv;
            }
            const int bounds = (low >= 0) + (high >= 0);
            // For 1000 rows n is 1001, so two bounds cost 62.56, one bound 250.25 and none 1001;
            // estimatedRows truncates these, so two bounds give 62.
            info->estimatedCost = bounds == 2 ? n / 16 : bounds == 1 ? n / 4 : n;
            info->estimatedRows = static_cast<sqlite3_int64>(info->estimatedCost);
        }
        info->orderByConsumed = bySlc;
    } else {
        // A full scan in file order, idxNum 0.
        info->estimatedCost = n;
        info->estimatedRows = static_cast<sqlite3_int64>(n);
    }
    info->idxNum = plan;
    return SQLITE_OK;
}

int Open(sqlite3_vtab *vtab, sqlite3_vtab_cursor **out) {
    auto *cursor = new (std::nothrow) Cursor();
    if (!cursor)
        return SQLITE_NOMEM;
    cursor->rows = static_cast<Table *>(vtab)->rows.get();
    *out = cursor;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor *cursor) {
    delete static_cast<Cursor *>(cursor);
    return SQLITE_OK;
}

// The text of a bound, or none when the value is not text (the caller then reads without that bound; the
// engine still applies the comparison to each row).
std::optional<RowArena::Bound> BoundOf(sqlite3_value *v, bool inclusive) {
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    if (!text)
        return std::nullopt;
    return RowArena::Bound{std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(v))),
                           inclusive};
}

int Filter(sqlite3_vtab_cursor *base, int plan, const char *, int argc, sqlite3_value **argv) {
    auto *cursor = static_cast<Cursor *>(base);
    const RowArena &rows = *cursor->rows;
    // Every field is reset because the engine may call xFilter again on the same cursor.
    cursor->at = 0;
    cursor->order = nullptr;
    cursor->descending = false;
    cursor->from = 0;
    cursor->to = rows.Rows();
    if (plan & kByRowid) {
        if (argc < 1)
            return SQLITE_ERROR;
        sqlite3_value *v = argv[0];
        const int type = sqlite3_value_type(v);
        // `rowid = NULL` is never true, so the range is left empty.
        if (type == SQLITE_NULL) {
            cursor->to = 0;
        } else if (type == SQLITE_INTEGER ||
                   (type == SQLITE_FLOAT &&
                    sqlite3_value_double(v) == static_cast<double>(sqlite3_value_int64(v)))) {
            const sqlite3_int64 r = sqlite3_value_int64(v);
            // Row numbers start at 1: r = 1 gives from 0 and to 1.
            if (r >= 1 && static_cast<std::uint64_t>(r) <= rows.Rows()) {
                cursor->from = static_cast<std::size_t>(r - 1);
                cursor->to = cursor->from + 1;
            } else {
                cursor->to = 0;
            }
        } // anything else: every row, the engine compares
        return SQLITE_OK;
    }
    if (!(plan & kOrdered))
        return SQLITE_OK;
    // Order() is empty without an abbreviation column, but BestIndex sets kOrdered only when one
    // exists.
    cursor->order = rows.Order().data();
    cursor->descending = (plan & kDescending) != 0;
    std::optional<RowArena::Bound> low, high;
    int arg = 0;
    bool bounded = false;
    // Consumes the next argument. It returns true only for a NULL bound, which empties the result;
    // a non-text bound leaves that side open through BoundOf.
    auto take = [&](bool inclusive, std::optional<RowArena::Bound> &into) {
        if (arg >= argc)
            return false;
        sqlite3_value *v = argv[arg++];
        if (sqlite3_value_type(v) == SQLITE_NULL)
            return true; // compares with NULL are never true
        into = BoundOf(v, inclusive);
        bounded = bounded || into.has_value();
        return false;
    };
    bool none = false;
    if (plan & kEqual) {
        none = take(true, low);
        // For equality both ends are the same inclusive bound.
        high = low;
    } else {
        if (plan & kLow)
            none = take(!(plan & kLowOpen), low) || none;
        if (plan & kHigh)
            none = take(!(plan & kHighOpen), high) || none;
    }
    if (none) {
        cursor->to = 0;
    } else if (bounded) {
        auto [from, to] = rows.AbbreviationRange(low, high);
        cursor->from = from;
        cursor->to = to;
    } // unbounded: every row in the abbreviations' order, the NULL ones first
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor *cursor) {
    ++static_cast<Cursor *>(cursor)->at;
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor *base) {
    const auto *cursor = static_cast<Cursor *>(base);
    // Filter keeps from <= to, so the unsigned difference never wraps.
    return cursor->at >= cursor->to - cursor->from;
}

int Column(sqlite3_vtab_cursor *base, sqlite3_context *context, int column) {
    const auto *cursor = static_cast<Cursor *>(base);
    const char *text = cursor->rows->Text(cursor->Row(), static_cast<std::size_t>(column));
    if (text)
        sqlite3_result_text(context, text, -1, SQLITE_STATIC); // zero-terminated, no zero inside
    else
        sqlite3_result_null(context);
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *rowid) {
    *rowid = static_cast<sqlite3_int64>(static_cast<Cursor *>(base)->Row()) + 1;
    return SQLITE_OK;
}

// Writes reach here only without the connection's authorizer (which denies them first).
int Update(sqlite3_vtab *, int, sqlite3_value **, sqlite3_int64 *) {
    return SQLITE_READONLY;
}

// xCreate and xConnect are the same function, so CREATE VIRTUAL TABLE and later connections build
// identical tables; Destroy only frees the Table, since there is nothing stored.
const sqlite3_module kModule = [] {
    sqlite3_module m{};
    m.iVersion = 0;
    m.xCreate = Connect;
    m.xConnect = Connect;
    m.xBestIndex = BestIndex;
    m.xDisconnect = Disconnect;
    m.xDestroy = Disconnect;
    m.xOpen = Open;
    m.xClose = Close;
    m.xFilter = Filter;
    m.xNext = Next;
    m.xEof = Eof;
    m.xColumn = Column;
    m.xRowid = Rowid;
    m.xUpdate = Update;
    return m;
}();

// SQLite calls this on the client data when the module is replaced or the database is closed, and
// that releases the module's share of the arena.
void DropRows(void *rows) {
    delete static_cast<std::shared_ptr<const RowArena> *>(rows);
}

} // namespace

bool CreateRowsTable(sqlite3 *db, const std::string &table, std::shared_ptr<const RowArena> rows,
                     std::string &error) {
    // A module per table, because each module carries its own arena as client data.
    const std::string module = "lexora_rows_" + table;
    auto *held = new std::shared_ptr<const RowArena>(std::move(rows));
    // The module holds the rows from here on, also when it cannot be registered.
    if (sqlite3_create_module_v2(db, module.c_str(), &kModule, held, DropRows) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    const std::string sql = "CREATE VIRTUAL TABLE " + Quoted(table) + " USING " + module;
    char *message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The message is copied into `error` before sqlite3_free releases it.
        error = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

} // namespace lexora::store
