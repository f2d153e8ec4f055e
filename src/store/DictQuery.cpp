#include "store/DictQuery.h"

#include "text/GbkText.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace lexora::store {
namespace {

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ToGbk(std::string_view utf8) { return IsAscii(utf8) ? std::string(utf8) : text::GbkFromUtf8(utf8); }

bool OnlyBlanksOrSemicolons(const char *tail) {
    for (; tail && *tail; ++tail)
        if (*tail != ';' && static_cast<unsigned char>(*tail) > 32)
            return false;
    return true;
}

} // namespace

void DictQuery::SetSql(std::vector<std::string> lines) {
    Close();
    lines_ = std::move(lines);
}

std::string DictQuery::CommandText() const {
    std::string text;
    for (const auto &line : lines_)
        text += line + "\r\n";
    return text;
}

namespace {
constexpr const char *kReadOnlyMessage = "The dictionary is opened read-only: only queries that read it can run.";
} // namespace

void DictQuery::Close() {
    active_ = false;
    rows_.clear();
    rows_.shrink_to_fit();
    names_.clear();
    current_ = -1;
}

void DictQuery::Open() {
    Close();
    sqlite3 *db = connection_.Database();
    std::string sql = text::Utf8FromGbk(CommandText());
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) {
        // The connection's authorizer (ATTACH, pragmas, writes, extensions); a denied function comes
        // back as a plain error with the authorizer's text.
        if (sqlite3_errcode(db) == SQLITE_AUTH || std::string_view(sqlite3_errmsg(db)) == "not authorized")
            throw StoreError(kReadOnlyMessage);
        throw StoreError(sqlite3_errmsg(db));
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> stmt(raw, sqlite3_finalize);
    if (!raw)
        throw StoreError("The query text is empty.");
    if (!OnlyBlanksOrSemicolons(tail))
        throw StoreError("Characters found after end of SQL statement.");
    if (!sqlite3_stmt_readonly(raw))
        throw StoreError(kReadOnlyMessage);

    const int columns = sqlite3_column_count(raw);
    std::vector<std::string> names;
    for (int i = 0; i < columns; ++i) {
        const char *name = sqlite3_column_name(raw, i);
        names.emplace_back(name ? name : "");
    }
    std::vector<Row> rows;
    std::size_t resultBytes = 0;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        Row row;
        row.ends.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            auto *v = reinterpret_cast<const char *>(sqlite3_column_text(raw, i));
            if (v)
                row.data.append(v, static_cast<std::size_t>(sqlite3_column_bytes(raw, i)));
            row.ends.push_back(static_cast<std::uint32_t>(row.data.size()));
        }
        resultBytes += sizeof(Row) + row.data.size() + row.ends.size() * sizeof(std::uint32_t);
        if (resultLimit_ && resultBytes > resultLimit_)
            throw StoreError("The result is larger than " + std::to_string(resultLimit_ >> 20) + " MB.");
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        // load_extension() is refused while it runs (extensions are never enabled here).
        if (std::string_view(sqlite3_errmsg(db)) == "not authorized")
            throw StoreError(kReadOnlyMessage);
        throw StoreError(sqlite3_errmsg(db));
    }
    names_ = std::move(names);
    rows_ = std::move(rows);
    active_ = true;
    current_ = rows_.empty() ? -1 : 0;
}

void DictQuery::RequireActive() const {
    if (!active_)
        throw StoreError("ADOQuery_Explains: Cannot perform this operation on a closed dataset");
}

void DictQuery::MoveTo(int row) {
    RequireActive();
    if (rows_.empty())
        return;
    current_ = std::clamp(row, 0, RecordCount() - 1);
}

void DictQuery::First() { MoveTo(0); }
void DictQuery::Prior() { MoveTo(current_ - 1); }
void DictQuery::Next() { MoveTo(current_ + 1); }
void DictQuery::Last() { MoveTo(RecordCount() - 1); }
bool DictQuery::Bof() const { return !active_ || current_ <= 0; }
bool DictQuery::Eof() const { return !active_ || current_ < 0 || current_ >= RecordCount() - 1; }

int DictQuery::FieldIndex(std::string_view column) const {
    const std::string wanted = text::AsciiLower(column);
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (text::AsciiLower(names_[i]) == wanted)
            return static_cast<int>(i);
    return -1;
}

std::string_view DictQuery::Cell(const Row &row, int column) const {
    std::uint32_t begin = column == 0 ? 0 : row.ends[static_cast<std::size_t>(column - 1)];
    std::uint32_t end = row.ends[static_cast<std::size_t>(column)];
    return std::string_view(row.data).substr(begin, end - begin);
}

bool DictQuery::Locate(std::string_view column, std::string_view value) {
    RequireActive();
    int c = FieldIndex(column);
    if (c < 0)
        throw StoreError("ADOQuery_Explains: Field '" + std::string(column) + "' not found");
    const std::string wanted = text::Utf8FromGbk(value);
    const std::string wantedLower = text::AsciiLower(wanted);
    int folded = -1;
    for (int i = 0; i < RecordCount(); ++i) {
        std::string_view cell = Cell(rows_[static_cast<std::size_t>(i)], c);
        if (cell == wanted) {
            current_ = i;
            return true;
        }
        if (folded < 0 && cell.size() == wanted.size() && text::AsciiLower(cell) == wantedLower)
            folded = i;
    }
    if (folded < 0)
        return false;
    current_ = folded;
    return true;
}

std::string DictQuery::FieldAsString(std::string_view column) const {
    RequireActive();
    int c = FieldIndex(column);
    if (c < 0)
        throw StoreError("ADOQuery_Explains: Field '" + std::string(column) + "' not found");
    if (current_ < 0)
        throw StoreError("Either BOF or EOF is True, or the current record has been deleted.");
    return ToGbk(Cell(rows_[static_cast<std::size_t>(current_)], c));
}

std::string DictQuery::Value(int row, int column) const {
    RequireActive();
    if (row < 0 || row >= RecordCount() || column < 0 || column >= static_cast<int>(names_.size()))
        return {};
    return ToGbk(Cell(rows_[static_cast<std::size_t>(row)], column));
}

} // namespace lexora::store
