#pragma once
// Our own writer of Jet 4.0 database files: one user table, text and memo columns.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lexora::jet4 {

enum class ColumnKind {
    Text, // short text, at most 255 characters
    Memo, // long text, any length
};

struct ColumnSpec {
    std::string name; // UTF-8
    ColumnKind kind = ColumnKind::Memo;
};

// A cell is UTF-8 text, or nullopt for NULL.
using Cell = std::optional<std::string>;

struct TableSpec {
    std::string name; // UTF-8
    std::vector<ColumnSpec> columns;
    std::vector<std::vector<Cell>> rows; // each row has exactly columns.size() cells
};

struct WriteOptions {
    std::string password;    // UTF-8, at most 20 characters; empty: no database password
    double creationDate = 0; // days since 1899-12-30; 0: the current time
};

class WriteError final : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes a complete database file holding the table. Throws WriteError (a bad table description, a text value
// longer than its column allows, an I/O failure). Writes to `path` directly: callers that need the file to
// appear only complete write aside and rename.
void WriteDatabase(const std::string &path, const TableSpec &table, const WriteOptions &options);

} // namespace lexora::jet4
