#pragma once
// Our own reader of one table's rows from a Jet 4.0 file: the catalog, the table's
// definition, its data pages, text in both of its stored forms and memo values inline, on one long-value
// row or chained. It gives the rows exactly as the libmdb reader (store/MdbRowReader.h) does: values as
// UTF-8, NULL and "" alike as "", the columns in the order of their numbers, the rows in the order of the
// table's pages. The table must first pass our walk (Jet4Check.h); whatever this reader does not read the
// way libmdb does, it refuses with UnsupportedTable before the first row is given, so that the caller can
// read the file through libmdb instead:
//   - column types other than text, memo and whole numbers (byte, integer, long integer): yes/no, dates,
//     floating point, currency, OLE and binary values;
//   - rows moved to another page (an overflow pointer in place of the row);
//   - text that is not whole UTF-16 (an odd byte count, a character U+0000, either half of a surrogate
//     pair), which libmdb's conversion turns into '?' or cuts;
//   - a memo value whose stored length differs from the bytes it has in its row or long-value row, or a
//     chained one without a first piece;
//   - a value or column name longer than libmdb's buffers take (64 KiB, 255 bytes), which it cuts;
//   - a catalog row without its number, name or type, a catalog without the columns libmdb binds (Id,
//     Name, Type, Flags, LvProp), or one that keeps properties (LvProp) for a table: libmdb parses those;
//     files of other programs have them, our writer's do not.

#include "store/jet4/Jet4Check.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lexora::jet4 {

class UnsupportedTable final : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class NoSuchTable final : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads table `name` (letter case aside) from the pages of a file; dbKey is the header's page key (0: pages
// are not encoded). Calls onColumns once with the column names, then onRow for every row. Throws
// DamageError (the walk's, for the catalog with "its catalog: " in front), NoSuchTable or UnsupportedTable;
// the last two never after onColumns was called, unless `checkFirst` is off.
struct ReadOptions {
    // Reads a table of a catalog that keeps table properties (for comparing the rows of other programs'
    // files with libmdb's); the store leaves such files to libmdb.
    bool tableProperties = false;
    // Goes over the rows once without giving them, so that everything this reader refuses is refused
    // before the first row. Off, the rows are decoded once, and the reader may still throw
    // UnsupportedTable or DamageError (a row count that differs from the definition's, a long value that
    // does not match its length) after rows were given: for a caller that can drop them and start again.
    bool checkFirst = true;
};
void ReadTableRows(const PageSource &pages, std::uint32_t dbKey, const std::string &name,
                   const std::function<void(const std::vector<std::string> &)> &onColumns,
                   const std::function<void(std::vector<std::string> &)> &onRow,
                   const ReadOptions &options = {});

} // namespace lexora::jet4
