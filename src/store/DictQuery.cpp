#include "store/DictQuery.h"

#include "store/JetLike.h"
#include "text/GbkText.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace lexora::store {
namespace {

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ToGbk(std::string_view utf8) {
    return IsAscii(utf8) ? std::string(utf8) : text::GbkFromUtf8(utf8);
}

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
constexpr const char *kReadOnlyMessage =
    "The dictionary is opened read-only: only queries that read it can run.";
} // namespace

void DictQuery::StatementCloser::operator()(sqlite3_stmt *s) const {
    sqlite3_finalize(s);
}

std::optional<std::string> DictQuery::AbbreviationSearchPattern(std::string_view s) {
    // The blanks of the SQL engine's tokenizer; anything unusual is left to the engine.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; };
    auto wordChar = [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || c == '_' || c == '$' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
               (c >= 'A' && c <= 'Z');
    };
    if (s.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < s.size() && blank(s[i]))
            ++i;
    };
    auto word = [&](std::string_view w) {
        skip();
        if (s.size() - i < w.size())
            return false;
        for (std::size_t k = 0; k < w.size(); ++k) {
            char c = s[i + k];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
            if (c != w[k])
                return false;
        }
        if (i + w.size() < s.size() && wordChar(s[i + w.size()]))
            return false;
        i += w.size();
        return true;
    };
    auto symbol = [&](char c) {
        skip();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    if (!word("select") || !symbol('*') || !word("from") || !word("slcb") || !word("where") || !word("slc") ||
        !word("like") || !symbol('\''))
        return std::nullopt;
    std::string pattern;
    for (;;) {
        if (i >= s.size())
            return std::nullopt;
        char c = s[i++];
        if (c == '\'') {
            if (i < s.size() && s[i] == '\'') {
                pattern.push_back('\'');
                ++i;
                continue;
            }
            break;
        }
        pattern.push_back(c);
    }
    if (!word("order") || !word("by") || !word("slc"))
        return std::nullopt;
    for (; i < s.size(); ++i)
        if (!blank(s[i]) && s[i] != ';')
            return std::nullopt;
    return pattern;
}

bool DictQuery::OpenAbbreviationSearch(const std::string &sqlUtf8) {
    if (resultLimit_)
        return false; // the tool's whole-result reading, with its limit, stays with the engine
    std::optional<std::string> patternText = AbbreviationSearchPattern(sqlUtf8);
    if (!patternText)
        return false;
    std::optional<LikePattern> pattern;
    try {
        pattern.emplace(*patternText);
    } catch (const LikePatternError &) {
        return false; // the engine reports it, as it does, when there is a row to match
    }
    std::shared_ptr<const DictSnapshot> snapshot = connection_.Snapshot();
    if (!snapshot->abbreviations)
        return false;
    const AbbreviationList &list = *snapshot->abbreviations;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(snapshot->db, "SELECT * FROM slcb WHERE rowid = ?", -1, &raw, nullptr) !=
        SQLITE_OK)
        return false;
    std::unique_ptr<sqlite3_stmt, StatementCloser> fetch(raw);
    const int columns = sqlite3_column_count(raw);
    std::vector<std::string> names;
    int slcColumn = -1;
    for (int i = 0; i < columns; ++i) {
        const char *name = sqlite3_column_name(raw, i);
        names.emplace_back(name ? name : "");
        if (slcColumn < 0 && text::AsciiLower(names.back()) == "slc")
            slcColumn = i;
    }
    if (slcColumn < 0)
        return false;

    std::vector<std::size_t> hits;
    if (std::optional<std::string> needle = pattern->AsciiSubstring()) {
        // One pass over all abbreviations back to back; a find that runs over the end of its abbreviation
        // is no match there, and the search goes on from its next byte.
        const char *hay = list.folded.data();
        const std::size_t size = list.folded.size();
        const std::uint32_t *ends = list.ends.data();
        const std::size_t count = list.Size();
        std::size_t at = 0, k = 0;
        while (at < size) {
            auto *p =
                static_cast<const char *>(::memmem(hay + at, size - at, needle->data(), needle->size()));
            if (!p)
                break;
            auto found = static_cast<std::size_t>(p - hay);
            // The abbreviation that holds the find: searched forward from the last one, by doubling steps
            // (finds come in order, mostly a few abbreviations apart).
            std::size_t step = 1, low = k;
            while (low + step < count && ends[low + step] <= found) {
                low += step;
                step *= 2;
            }
            k = static_cast<std::size_t>(
                std::upper_bound(ends + low, ends + std::min(count, low + step + 1), found) - ends);
            if (found + needle->size() <= list.ends[k]) {
                hits.push_back(k);
                at = list.ends[k];
            } else {
                at = found + 1;
            }
        }
    } else {
        for (std::size_t k = 0; k < list.Size(); ++k)
            if (pattern->Matches(list.Original(k)))
                hits.push_back(k);
    }
    rows_.assign(hits.size(), Row{});
    rowids_.reserve(hits.size());
    slc_.reserve(hits.size());
    for (std::size_t k : hits) {
        rowids_.push_back(list.rowids[k]);
        slc_.push_back(list.Original(k));
    }
    names_ = std::move(names);
    slcColumn_ = slcColumn;
    snapshot_ = std::move(snapshot);
    fetch_ = std::move(fetch);
    active_ = true;
    current_ = rows_.empty() ? -1 : 0;
    return true;
}

void DictQuery::Close() {
    active_ = false;
    fetch_.reset();
    snapshot_.reset();
    rowids_.clear();
    slc_.clear();
    slcColumn_ = -1;
    rows_.clear();
    rows_.shrink_to_fit();
    names_.clear();
    current_ = -1;
}

void DictQuery::Open() {
    Close();
    std::string sql = text::Utf8FromGbk(CommandText());
    if (OpenAbbreviationSearch(sql))
        return;
    sqlite3 *db = connection_.Database();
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

void DictQuery::First() {
    MoveTo(0);
}
void DictQuery::Prior() {
    MoveTo(current_ - 1);
}
void DictQuery::Next() {
    MoveTo(current_ + 1);
}
void DictQuery::Last() {
    MoveTo(RecordCount() - 1);
}
bool DictQuery::Bof() const {
    return !active_ || current_ <= 0;
}
bool DictQuery::Eof() const {
    return !active_ || current_ < 0 || current_ >= RecordCount() - 1;
}

int DictQuery::FieldIndex(std::string_view column) const {
    const std::string wanted = text::AsciiLower(column);
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (text::AsciiLower(names_[i]) == wanted)
            return static_cast<int>(i);
    return -1;
}

const DictQuery::Row &DictQuery::Loaded(int index) const {
    Row &row = rows_[static_cast<std::size_t>(index)];
    if (!fetch_ || !row.ends.empty())
        return row;
    sqlite3_stmt *s = fetch_.get();
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, rowids_[static_cast<std::size_t>(index)]);
    if (sqlite3_step(s) != SQLITE_ROW) {
        std::string why = sqlite3_errmsg(snapshot_->db);
        sqlite3_reset(s);
        throw StoreError("A row of the result cannot be read: " + why);
    }
    const int columns = static_cast<int>(names_.size());
    Row loaded;
    loaded.ends.reserve(names_.size());
    for (int i = 0; i < columns; ++i) {
        auto *v = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
        if (v)
            loaded.data.append(v, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
        loaded.ends.push_back(static_cast<std::uint32_t>(loaded.data.size()));
    }
    sqlite3_reset(s);
    row = std::move(loaded);
    return row;
}

std::string_view DictQuery::Cell(int index, int column) const {
    if (column == slcColumn_ && !slc_.empty())
        return slc_[static_cast<std::size_t>(index)];
    const Row &row = Loaded(index);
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
        std::string_view cell = Cell(i, c);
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
    return ToGbk(Cell(current_, c));
}

std::string DictQuery::Value(int row, int column) const {
    RequireActive();
    if (row < 0 || row >= RecordCount() || column < 0 || column >= static_cast<int>(names_.size()))
        return {};
    return ToGbk(Cell(row, column));
}

} // namespace lexora::store
