#include "store/DictConnection.h"

#include "store/JetLike.h"
#include "store/MdbRowReader.h"
#include "store/jet4/Jet4Header.h"
#include "text/GbkText.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lexora::store {
namespace {

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

struct Part {
    std::string key, value;
};

std::vector<Part> SplitConnectionString(std::string_view cs) {
    std::vector<Part> parts;
    while (!cs.empty()) {
        std::size_t semi = cs.find(';');
        std::string_view item = cs.substr(0, semi);
        std::size_t eq = item.find('=');
        if (eq != std::string_view::npos)
            parts.push_back({Trim(item.substr(0, eq)), Trim(item.substr(eq + 1))});
        if (semi == std::string_view::npos)
            break;
        cs.remove_prefix(semi + 1);
    }
    return parts;
}

bool SameKey(std::string_view a, std::string_view b) {
    return text::AsciiLower(a) == text::AsciiLower(b);
}

std::string Quoted(std::string_view name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

void Exec(sqlite3 *db, const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreError("cannot prepare the dictionary in memory: " + message);
    }
}

struct SqliteCloser {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct StatementCloser {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};

} // namespace

std::string ConnectionStringValue(std::string_view connectionString, std::string_view key) {
    for (const auto &part : SplitConnectionString(connectionString))
        if (SameKey(part.key, key))
            return part.value;
    return {};
}

std::string WithConnectionValue(std::string_view connectionString, std::string_view key, std::string_view value) {
    std::string out;
    bool replaced = false;
    for (const auto &part : SplitConnectionString(connectionString)) {
        bool match = SameKey(part.key, key);
        out += part.key + "=" + (match ? std::string(value) : part.value) + ";";
        replaced = replaced || match;
    }
    if (!replaced)
        out += std::string(key) + "=" + std::string(value) + ";";
    out.pop_back();
    return out;
}

std::string DictionaryPassword() {
    return ConnectionStringValue(kDictionaryConnectionString, "Jet OLEDB:Database Password");
}

DictConnection::DictConnection(std::string connectionString) : connectionString_(std::move(connectionString)) {}

DictConnection::~DictConnection() { Close(); }

void DictConnection::Close() {
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

void DictConnection::Open() {
    Close();
    std::filesystem::path source = ConnectionStringValue(connectionString_, "Data Source");
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    path_ = (source.is_absolute() || ec ? source : cwd / source).lexically_normal().string();
    Load();
}

DictConnection::FileStamp DictConnection::Stamp() const {
    struct stat st {};
    FileStamp s;
    if (::stat(path_.c_str(), &st) != 0)
        return s;
    s.size = st.st_size;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    s.inode = st.st_ino;
    s.device = st.st_dev;
    return s;
}

sqlite3 *DictConnection::Database() {
    if (path_.empty())
        throw StoreError("The connection to the dictionary is not open.");
    if (!db_ || Stamp() != stamp_)
        Load();
    return db_;
}

void DictConnection::Load() {
    const std::string quoted = "'" + path_ + "'";
    FileStamp before = Stamp();
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw StoreError("Could not find file " + quoted + ".");
        throw StoreError("Cannot open the dictionary " + quoted + ": " + std::strerror(errno) + ".");
    }
    struct stat st {};
    std::vector<std::uint8_t> page0(jet4::kPageSize);
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = ::pread(fd, page0.data(), page0.size(), 0);
    ::close(fd);
    if (!S_ISREG(st.st_mode))
        throw StoreError("The dictionary " + quoted + " is not a file.");
    if (got != static_cast<ssize_t>(page0.size()))
        throw StoreError("Unrecognized database format " + quoted + ".");

    jet4::HeaderInfo header = jet4::ParseHeader(page0);
    switch (header.format) {
    case jet4::Format::NotJet:
        throw StoreError("Unrecognized database format " + quoted + ".");
    case jet4::Format::Jet3:
        throw StoreError("The dictionary " + quoted + " is a Jet 3 database; Lexora reads Jet 4.0 dictionaries.");
    case jet4::Format::Ace:
        throw StoreError("The dictionary " + quoted +
                         " is in a newer Access format; Lexora reads Jet 4.0 dictionaries.");
    case jet4::Format::Jet4:
        break;
    }
    // A database without a password opens with any; one with a password only with that one.
    std::string password = ConnectionStringValue(connectionString_, "Jet OLEDB:Database Password");
    if (!header.password.empty() && header.password != jet4::Utf16FromUtf8(password))
        throw StoreError("Not a valid password. The dictionary " + quoted + " has another password.");
    if (st.st_size % static_cast<off_t>(jet4::kPageSize) != 0 || st.st_size < 3 * static_cast<off_t>(jet4::kPageSize))
        throw StoreError("The dictionary " + quoted + " is damaged: it is not a whole number of pages (" +
                         std::to_string(st.st_size) + " bytes).");

    std::unique_ptr<sqlite3, SqliteCloser> db;
    {
        sqlite3 *raw = nullptr;
        int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        db.reset(raw);
        if (rc != SQLITE_OK)
            throw StoreError("cannot create the in-memory dictionary");
    }
    Exec(db.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY;");
    RegisterJetLike(db.get());

    std::unique_ptr<sqlite3_stmt, StatementCloser> insert;
    std::size_t columnCount = 0;
    std::size_t rows = 0;
    auto onColumns = [&](const std::vector<std::string> &names) {
        // A damaged table definition can give empty or repeated names.
        std::vector<std::string> seen;
        for (const auto &name : names) {
            std::string key = text::AsciiLower(name);
            if (key.empty() || std::find(seen.begin(), seen.end(), key) != seen.end())
                throw TableReadError(ReadFailure::Damaged, "its table definition names a column twice or not at all");
            seen.push_back(key);
        }
        std::string create = "CREATE TABLE slcb (", values;
        for (std::size_t i = 0; i < names.size(); ++i) {
            create += (i ? ", " : "") + Quoted(names[i]) + " TEXT";
            if (text::AsciiLower(names[i]) == "slc")
                create += " COLLATE NOCASE";
            values += i ? ",?" : "?";
        }
        create += ")";
        Exec(db.get(), create.c_str());
        Exec(db.get(), "BEGIN");
        std::string sql = "INSERT INTO slcb VALUES (" + values + ")";
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw StoreError(std::string("cannot prepare the in-memory dictionary: ") + sqlite3_errmsg(db.get()));
        insert.reset(stmt);
        columnCount = names.size();
    };
    auto onRow = [&](std::vector<std::string> &cells) {
        sqlite3_stmt *stmt = insert.get();
        for (std::size_t i = 0; i < columnCount; ++i) {
            int index = static_cast<int>(i + 1);
            if (cells[i].empty())
                sqlite3_bind_null(stmt, index);
            else
                sqlite3_bind_text(stmt, index, cells[i].data(), static_cast<int>(cells[i].size()), SQLITE_STATIC);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE)
            throw StoreError(std::string("cannot load the dictionary into memory: ") + sqlite3_errmsg(db.get()));
        sqlite3_reset(stmt);
        ++rows;
    };
    try {
        ReadTableIsolated(path_, std::string(kDictionaryTable), onColumns, onRow);
    } catch (const TableReadError &e) {
        if (e.Kind() == ReadFailure::NoTable)
            throw StoreError("The dictionary " + quoted + " has no table 'slcb'.");
        throw StoreError("The dictionary " + quoted + " is damaged and cannot be read (" + e.what() + ").");
    } catch (const StoreError &e) {
        throw StoreError("The dictionary " + quoted + " cannot be loaded (" + e.what() + ").");
    }
    insert.reset();
    Exec(db.get(), "COMMIT");
    bool hasSlc = false;
    {
        sqlite3_stmt *info = nullptr;
        sqlite3_prepare_v2(db.get(), "SELECT 1 FROM pragma_table_info('slcb') WHERE lower(name) = 'slc'", -1, &info,
                           nullptr);
        std::unique_ptr<sqlite3_stmt, StatementCloser> guard(info);
        hasSlc = info && sqlite3_step(info) == SQLITE_ROW;
    }
    if (hasSlc)
        Exec(db.get(), "CREATE INDEX slcb_slc ON slcb (slc COLLATE NOCASE)");

    Close();
    db_ = db.release();
    rows_ = rows;
    ++generation_;
    // If the file changed while it was read, the next query reads it again.
    stamp_ = Stamp() == before ? before : FileStamp{};
}

} // namespace lexora::store
