#pragma once
// The result query over the dictionary: its text is a list of lines, opening it fetches every matching
// row into a static snapshot with one current row, which the display, the result list and the navigator
// share.

#include "store/DictConnection.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace lexora::store {

class DictQuery final {
  public:
    explicit DictQuery(DictConnection &connection) : connection_(connection) {}

    // Replaces the query text; lines are GBK and are joined with CR LF, each line ending with it.
    void SetSql(std::vector<std::string> lines);
    const std::vector<std::string> &Sql() const { return lines_; }
    std::string CommandText() const;

    // Runs the query text and fetches the whole result. Throws StoreError with the engine's text;
    // the query is then closed. The search by a pattern on the abbreviations (select * from slcb where slc
    // like '…' order by slc) is answered from the load's sorted abbreviations, and the other columns of a
    // row are read when the row is first read; every other text runs in the SQL engine.
    void Open();
    void Close();
    bool Active() const { return active_; }

    int RecordCount() const { return static_cast<int>(rows_.size()); }
    int RecNo() const { return current_; } // 0-based; -1 while closed or empty
    void MoveTo(int row);
    void First();
    void Prior();
    void Next();
    void Last();
    bool Bof() const; // at the first row (or nothing to stand on)
    bool Eof() const; // at the last row (or nothing to stand on)

    // Makes the first row whose column equals value the current one (exact bytes first, then without
    // regard to case, as the database compares). False, and the current row kept, when none does.
    bool Locate(std::string_view column, std::string_view value);

    // A column of the current row as GBK text; NULL reads as "". Throws StoreError.
    std::string FieldAsString(std::string_view column) const;
    // Any row, by column index; for the result grid.
    std::string Value(int row, int column) const;

    const std::vector<std::string> &FieldNames() const { return names_; }

    // Open refuses a result larger than this many bytes (0: no limit).
    void SetResultLimit(std::size_t bytes) { resultLimit_ = bytes; }
    int FieldIndex(std::string_view column) const; // -1 when absent

    // True when the open result came from the sorted abbreviations rather than the SQL engine.
    bool ReadFromAbbreviations() const { return active_ && slcColumn_ >= 0; }

    // The abbreviation search the query text asks for, when it is one the sorted abbreviations answer:
    // its pattern (UTF-8). Exposed for tests.
    static std::optional<std::string> AbbreviationSearchPattern(std::string_view sqlUtf8);

  private:
    struct Row {
        std::string data;                // the row's values, UTF-8, back to back
        std::vector<std::uint32_t> ends; // end offset of each value; empty until a lazy row is read
    };
    struct StatementCloser {
        void operator()(sqlite3_stmt *s) const;
    };
    std::string_view Cell(int row, int column) const;
    const Row &Loaded(int row) const;
    void RequireActive() const;
    bool OpenAbbreviationSearch(const std::string &sqlUtf8);

    DictConnection &connection_;
    std::vector<std::string> lines_;
    std::vector<std::string> names_;
    mutable std::vector<Row> rows_;
    // A result read row by row: the load it came from, its row numbers and abbreviations.
    std::shared_ptr<const DictSnapshot> snapshot_;
    mutable std::unique_ptr<sqlite3_stmt, StatementCloser> fetch_;
    std::vector<std::int64_t> rowids_;
    std::vector<std::string_view> slc_;
    int slcColumn_ = -1;
    int current_ = -1;
    bool active_ = false;
    std::size_t resultLimit_ = 0;
};

} // namespace lexora::store
