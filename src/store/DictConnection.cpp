#include "store/DictConnection.h"

#include "store/DictCache.h"
#include "store/JetLike.h"
#include "store/MdbRowReader.h"
#include "store/RegularFile.h"
#include "store/RowArena.h"
#include "store/RowsTable.h"
#include "store/TableReader.h"
#include "store/jet4/Jet4Header.h"
#include "text/GbkText.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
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

// Items are separated by ';'. A value may be enclosed in double or single quotes, inside which ';' and
// '=' are plain characters and the enclosing quote is written twice; what follows the closing quote up to
// the next ';' is ignored. A value that begins with no quote runs to the next ';', trimmed.
std::vector<Part> SplitConnectionString(std::string_view cs) {
    std::vector<Part> parts;
    std::size_t at = 0;
    while (at < cs.size()) {
        std::size_t semi = cs.find(';', at);
        std::size_t eq = cs.find('=', at);
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            if (semi == std::string_view::npos)
                break;
            at = semi + 1; // an item without '=' is ignored
            continue;
        }
        Part part{Trim(cs.substr(at, eq - at)), {}};
        std::size_t v = eq + 1;
        while (v < cs.size() && (cs[v] == ' ' || cs[v] == '\t'))
            ++v;
        if (v < cs.size() && (cs[v] == '"' || cs[v] == '\'')) {
            const char quote = cs[v++];
            for (; v < cs.size(); ++v) {
                if (cs[v] == quote) {
                    if (v + 1 < cs.size() && cs[v + 1] == quote) {
                        part.value += quote;
                        ++v;
                        continue;
                    }
                    ++v;
                    break;
                }
                part.value += cs[v];
            }
            semi = cs.find(';', v);
        } else {
            part.value =
                Trim(cs.substr(v, semi == std::string_view::npos ? std::string_view::npos : semi - v));
        }
        parts.push_back(std::move(part));
        if (semi == std::string_view::npos)
            break;
        at = semi + 1;
    }
    return parts;
}

// A value as it is written into a connection string: quoted when it could be read otherwise.
std::string ValueText(std::string_view value) {
    bool plain = value.find_first_of(";\"'=") == std::string_view::npos &&
                 (value.empty() || (value.front() != ' ' && value.front() != '\t' && value.back() != ' ' &&
                                    value.back() != '\t'));
    if (plain)
        return std::string(value);
    std::string q = "\"";
    for (char c : value) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

bool SameKey(std::string_view a, std::string_view b) {
    return text::AsciiLower(a) == text::AsciiLower(b);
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

// The in-memory dictionary is read, never changed: only reading statements and plain functions pass.
int ReadOnlyAuthorizer(void *, int action, const char *a, const char *, const char *, const char *) {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return a && sqlite3_stricmp(a, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_DENY; // ATTACH, DETACH, PRAGMA, every write, transaction and schema change
    }
}

int PastDeadline(void *deadline) {
    return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point *>(deadline);
}

// A file that is still changing after this many readings in a row is reported as the last one found it.
constexpr int kRereadRounds = 4;
// How long closing the connection waits for a re-read under way before leaving it to end by itself.
constexpr std::chrono::seconds kStopWait{1};

// The abbreviations in the order `order by slc` gives, from the rows' own order. None when a column's name
// would hide the row number.
std::optional<AbbreviationList> ListAbbreviations(const RowArena &rows) {
    for (const auto &name : rows.Names())
        if (text::AsciiLower(name) == "rowid")
            return std::nullopt;
    const auto order = rows.Order().subspan(rows.NullAbbreviations());
    const auto column = static_cast<std::size_t>(rows.SlcColumn());
    AbbreviationList list;
    std::size_t bytes = 0;
    for (std::uint32_t r : order)
        bytes += rows.Value(r, column).size();
    if (bytes > 0xFFFFFFFFu)
        throw StoreError("cannot list the abbreviations: too many");
    list.original.reserve(bytes);
    list.ends.reserve(order.size());
    list.rowids.reserve(order.size());
    for (std::uint32_t r : order) {
        list.original += rows.Value(r, column);
        list.ends.push_back(static_cast<std::uint32_t>(list.original.size()));
        list.rowids.push_back(static_cast<std::int64_t>(r) + 1);
    }
    list.folded = text::AsciiLower(list.original);
    return list;
}

} // namespace

void DictConnection::LimitQueries(std::chrono::milliseconds time, std::int64_t heapBytes) {
    limited_ = true;
    deadline_ = std::chrono::steady_clock::now() + time;
    if (snapshot_)
        sqlite3_progress_handler(snapshot_->db, 1000, PastDeadline, &deadline_);
    sqlite3_hard_heap_limit64(sqlite3_memory_used() + heapBytes);
}

std::string ConnectionStringValue(std::string_view connectionString, std::string_view key) {
    for (const auto &part : SplitConnectionString(connectionString))
        if (SameKey(part.key, key))
            return part.value;
    return {};
}

std::string WithConnectionValue(std::string_view connectionString, std::string_view key,
                                std::string_view value) {
    std::string out;
    bool replaced = false;
    for (const auto &part : SplitConnectionString(connectionString)) {
        bool match = SameKey(part.key, key);
        out += part.key + "=" + ValueText(match ? value : std::string_view(part.value)) + ";";
        replaced = replaced || match;
    }
    if (!replaced)
        out += std::string(key) + "=" + ValueText(value) + ";";
    out.pop_back();
    return out;
}

std::string DictionaryConnectionString(std::string_view path, const std::optional<std::string> &password) {
    std::string cs = WithConnectionValue(kDictionaryConnectionString, "Data Source", path);
    if (password)
        cs = WithConnectionValue(cs, "Jet OLEDB:Database Password", *password);
    return cs;
}

std::string DictionaryPassword() {
    return ConnectionStringValue(kDictionaryConnectionString, "Jet OLEDB:Database Password");
}

DictConnection::DictConnection(std::string connectionString)
    : connectionString_(std::move(connectionString)), cacheFolder_(DictCache::DefaultFolder()) {}

void DictConnection::SetCache(std::filesystem::path folder, std::uint64_t minimumBytes) {
    cacheFolder_ = std::move(folder);
    cacheFrom_ = minimumBytes;
}

DictConnection::~DictConnection() {
    StopReloading();
    Close();
}

DictSnapshot::~DictSnapshot() {
    if (db)
        sqlite3_close_v2(db);
}

void DictConnection::Close() {
    snapshot_.reset();
}

std::string DictConnection::ResolvedPath(const std::string &connectionString) {
    std::filesystem::path source = ConnectionStringValue(connectionString, "Data Source");
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return (source.is_absolute() || ec ? source : cwd / source).lexically_normal().string();
}

void DictConnection::Open() {
    Close();
    path_ = ResolvedPath(connectionString_);
    Load();
}

DictConnection::FileStamp DictConnection::Stamp() const {
    return StampOf(path_);
}

DictConnection::FileStamp DictConnection::StampOf(const std::string &path) {
    struct stat st {};
    FileStamp s;
    if (::stat(path.c_str(), &st) != 0)
        return s;
    s.size = st.st_size;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    s.inode = st.st_ino;
    s.device = st.st_dev;
    return s;
}

sqlite3 *DictConnection::Database() {
    return Snapshot()->db;
}

std::shared_ptr<const DictSnapshot> DictConnection::Snapshot() {
    if (path_.empty())
        throw StoreError("The connection to the dictionary is not open.");
    if (reloader_ && snapshot_) {
        StartReread();
        return snapshot_;
    }
    if (!snapshot_ || Stamp() != stamp_)
        Load();
    return snapshot_;
}

DictConnection::LoadSource DictConnection::SourceOf(const std::string &connectionString, std::string path,
                                                    std::filesystem::path cacheFolder,
                                                    std::uint64_t cacheFrom) {
    return {std::move(path), ConnectionStringValue(connectionString, "Jet OLEDB:Database Password"),
            std::move(cacheFolder), cacheFrom};
}

DictConnection::LoadSource DictConnection::Source() const {
    return SourceOf(connectionString_, path_, cacheFolder_, cacheFrom_);
}

// The one load ahead of an Open(): its source, its thread and what the thread made of it.
struct DictConnection::Ahead {
    std::mutex mutex;
    std::thread thread;
    std::optional<LoadSource> source; // set while a load ahead waits to be taken
    std::optional<Loaded> loaded;
    std::optional<std::string> error;

    ~Ahead() {
        if (thread.joinable())
            thread.join(); // a load nobody took still ends before the program does
    }
    static Ahead &Instance() {
        static Ahead ahead;
        return ahead;
    }
};

void DictConnection::LoadAhead(std::string connectionString) {
    Ahead &ahead = Ahead::Instance();
    std::unique_lock lock(ahead.mutex);
    // A load ahead that nobody took is dropped; its thread takes the lock as it ends, so it is waited for
    // without it.
    while (ahead.thread.joinable()) {
        std::thread earlier = std::move(ahead.thread);
        lock.unlock();
        earlier.join();
        lock.lock();
    }
    ahead.loaded.reset();
    ahead.error.reset();
    // The same defaults a new connection has.
    ahead.source =
        SourceOf(connectionString, ResolvedPath(connectionString), DictCache::DefaultFolder(), kCacheFrom);
    ahead.thread = std::thread([&ahead, source = *ahead.source] {
        std::optional<Loaded> loaded;
        std::optional<std::string> error;
        try {
            loaded = Build(source);
        } catch (const std::exception &e) {
            error = e.what(); // the message only: the exception itself stays on this thread
        }
        std::lock_guard lock(ahead.mutex);
        ahead.loaded = std::move(loaded);
        ahead.error = std::move(error);
    });
}

void DictConnection::Load() {
    const LoadSource source = Source();
    Ahead &ahead = Ahead::Instance();
    std::unique_lock lock(ahead.mutex);
    if (ahead.source && ahead.source->path == source.path && ahead.source->password == source.password &&
        ahead.source->cacheFolder == source.cacheFolder && ahead.source->cacheFrom == source.cacheFrom) {
        ahead.source.reset();
        std::thread thread = std::move(ahead.thread);
        lock.unlock();
        thread.join();
        lock.lock();
        std::optional<Loaded> loaded = std::move(ahead.loaded);
        std::optional<std::string> error = std::move(ahead.error);
        ahead.loaded.reset();
        ahead.error.reset();
        lock.unlock();
        if (error)
            throw StoreError(*error);
        if (loaded) {
            Adopt(std::move(*loaded));
            return;
        }
    } else {
        lock.unlock();
    }
    Adopt(Build(Source()));
}

void DictConnection::Adopt(Loaded loaded) {
    if (limited_)
        sqlite3_progress_handler(loaded.snapshot->db, 1000, PastDeadline, &deadline_);
    Close();
    snapshot_ = std::move(loaded.snapshot);
    rows_ = loaded.rows;
    fromCache_ = loaded.fromCache;
    stamp_ = loaded.stamp;
    ++generation_;
}

DictConnection::Loaded DictConnection::Build(const LoadSource &source) {
    const std::string &path = source.path;
    const std::string quoted = "'" + path + "'";
    FileStamp before = StampOf(path);
    // Never blocks: a FIFO or a device in the file's place is refused before anything is read from it.
    RegularFile file(path);
    if (file.Fd() < 0) {
        if (file.Error() == RegularFile::Problem::Missing)
            throw StoreError("Could not find file " + quoted + ".");
        if (file.Error() == RegularFile::Problem::NotRegular)
            throw StoreError("The dictionary " + quoted + " is not a file.");
        throw StoreError("Cannot open the dictionary " + quoted + ": " + std::strerror(file.Errno()) + ".");
    }
    const struct stat &st = file.Stat();
    std::vector<std::uint8_t> page0(jet4::kPageSize);
    ssize_t got = ::pread(file.Fd(), page0.data(), page0.size(), 0);
    if (got != static_cast<ssize_t>(page0.size()))
        throw StoreError("Unrecognized database format " + quoted + ".");

    jet4::HeaderInfo header = jet4::ParseHeader(page0);
    switch (header.format) {
    case jet4::Format::NotJet:
        throw StoreError("Unrecognized database format " + quoted + ".");
    case jet4::Format::Jet3:
        throw StoreError("The dictionary " + quoted +
                         " is a Jet 3 database; Lexora reads Jet 4.0 dictionaries.");
    case jet4::Format::Ace:
        throw StoreError("The dictionary " + quoted +
                         " is in a newer Access format; Lexora reads Jet 4.0 dictionaries.");
    case jet4::Format::Jet4:
        break;
    }
    // A database without a password opens with any; one with a password only with that one.
    const std::string &password = source.password;
    if (!header.password.empty() && header.password != jet4::Utf16FromUtf8(password))
        throw StoreError("Not a valid password. The dictionary " + quoted + " has another password.");
    if (st.st_size % static_cast<off_t>(jet4::kPageSize) != 0 ||
        st.st_size < 3 * static_cast<off_t>(jet4::kPageSize))
        throw StoreError("The dictionary " + quoted + " is damaged: it is not a whole number of pages (" +
                         std::to_string(st.st_size) + " bytes).");

    // A large dictionary is looked for in the cache first: only a copy of these very bytes is taken.
    const DictCache cache(source.cacheFolder);
    std::optional<FileIdentity> identity;
    if (cache.Enabled() && static_cast<std::uint64_t>(st.st_size) >= source.cacheFrom)
        identity = DictCache::Identify(file.Fd(), st);
    if (identity) {
        if (std::shared_ptr<const RowArena> cached = cache.Load(path, *identity)) {
            try {
                const std::size_t rows = cached->Rows();
                std::shared_ptr<DictSnapshot> snapshot = Publish(std::move(cached));
                return {std::move(snapshot), rows, true, StampOf(path) == before ? before : FileStamp{}};
            } catch (const StoreError &) {
                // the rows check, but the engine will not take them: load the file itself
            }
        }
    }

    // Room for the values up front (UTF-8 of the stored text; untouched room costs no memory).
    std::optional<RowArena::Builder> builder;
    builder.emplace(static_cast<std::size_t>(st.st_size));
    std::size_t rows = 0;
    auto onColumns = [&](const std::vector<std::string> &names) {
        // A damaged table definition can give empty or repeated names.
        std::vector<std::string> seen;
        for (const auto &name : names) {
            std::string key = text::AsciiLower(name);
            if (key.empty() || std::find(seen.begin(), seen.end(), key) != seen.end())
                throw TableReadError(ReadFailure::Damaged,
                                     "its table definition names a column twice or not at all");
            seen.push_back(key);
        }
        builder->SetColumns(names);
    };
    auto onRow = [&](std::vector<std::string> &cells) {
        if (!builder->AddRow(cells))
            throw StoreError("it holds more than fits in memory");
        ++rows;
    };
    // Our reader gave up after some rows: the libmdb reader gives the table again from the start.
    auto onDiscard = [&] {
        builder.emplace(static_cast<std::size_t>(st.st_size));
        rows = 0;
    };
    try {
        ReadTable(file.Fd(), std::string(kDictionaryTable), onColumns, onRow, {}, onDiscard);
    } catch (const TableReadError &e) {
        if (e.Kind() == ReadFailure::NoTable)
            throw StoreError("The dictionary " + quoted + " has no table 'slcb'.");
        throw StoreError("The dictionary " + quoted + " is damaged and cannot be read (" + e.what() + ").");
    } catch (const StoreError &e) {
        throw StoreError("The dictionary " + quoted + " cannot be loaded (" + e.what() + ").");
    }
    std::shared_ptr<const RowArena> arena = builder->Finish();
    if (identity && StampOf(path) == before)
        cache.Store(path, *identity, *arena);
    std::shared_ptr<DictSnapshot> snapshot = Publish(std::move(arena));
    // If the file changed while it was read, the next query reads it again.
    return {std::move(snapshot), rows, false, StampOf(path) == before ? before : FileStamp{}};
}

// A database that presents the rows as table slcb, read-only from here on.
std::shared_ptr<DictSnapshot> DictConnection::Publish(std::shared_ptr<const RowArena> rows) {
    std::unique_ptr<sqlite3, SqliteCloser> db;
    {
        sqlite3 *raw = nullptr;
        int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        db.reset(raw);
        if (rc != SQLITE_OK)
            throw StoreError("cannot create the in-memory dictionary");
    }
    Exec(db.get(), "PRAGMA temp_store=MEMORY;");
    RegisterJetLike(db.get());
    std::string error;
    if (!CreateRowsTable(db.get(), std::string(kDictionaryTable), rows, error))
        throw StoreError("cannot prepare the dictionary in memory: " + error);
    auto snapshot = std::make_shared<DictSnapshot>();
    if (rows->SlcColumn() >= 0)
        snapshot->abbreviations = ListAbbreviations(*rows);
    // Read through once (checked, listed): the pages of a cached image need not stay the program's.
    rows->DropResidentPages();
    sqlite3_set_authorizer(db.get(), ReadOnlyAuthorizer, nullptr);
    snapshot->rows = std::move(rows);
    snapshot->db = db.release();
    return snapshot;
}

// Shared by the connection and its worker thread, which may outlive it.
struct DictConnection::Reloader {
    std::mutex mutex;
    std::condition_variable idle;
    std::function<void()> ready; // emptied when the connection stops listening
    std::atomic<bool> stop{false};
    bool running = false; // a worker looks at the file or reads it
    bool again = false;   // asked for while it ran: it looks once more before it ends
    bool waiting = false; // its outcome waits to be taken
    std::optional<Loaded> loaded;
    std::optional<std::string> error; // its message: no exception object passes between threads
};

void DictConnection::ReloadInBackground(std::function<void()> ready) {
    StopReloading();
    reloader_ = std::make_shared<Reloader>();
    reloader_->ready = std::move(ready);
}

void DictConnection::StopReloading() {
    if (!reloader_)
        return;
    std::shared_ptr<Reloader> reloader = std::move(reloader_);
    bool running;
    {
        std::unique_lock lock(reloader->mutex);
        reloader->stop = true;
        reloader->ready = nullptr;
        // A reading under way is not cut off: it is waited for a moment, then left to end by itself. It
        // owns everything it uses, and its reader process does not outlive the program.
        running = !reloader->idle.wait_for(lock, kStopWait, [&] { return !reloader->running; });
    }
    if (worker_.joinable()) {
        if (running)
            worker_.detach();
        else
            worker_.join();
    }
}

bool DictConnection::Reloading() const {
    if (!reloader_)
        return false;
    std::lock_guard lock(reloader_->mutex);
    return reloader_->running || reloader_->waiting;
}

void DictConnection::SetRereadHook(std::function<void()> hook) {
    rereadHook_ = std::move(hook);
}

void DictConnection::StartReread() {
    {
        std::lock_guard lock(reloader_->mutex);
        if (reloader_->running)
            reloader_->again = true; // its look may have come before the change this query is after
        if (reloader_->running || reloader_->waiting)
            return; // one at a time; it reads again by itself when the file changed meanwhile
        reloader_->running = true;
    }
    if (worker_.joinable())
        worker_.join(); // the last one has done its work
    try {
        worker_ = std::thread(Reread, reloader_, Source(), stamp_, rereadHook_);
    } catch (const std::system_error &) {
        // No thread to be had now: the next query tries again.
        std::lock_guard lock(reloader_->mutex);
        reloader_->running = false;
    }
}

bool DictConnection::TakeReload() {
    if (!reloader_)
        return false;
    std::optional<Loaded> loaded;
    std::optional<std::string> error;
    {
        std::lock_guard lock(reloader_->mutex);
        if (!reloader_->waiting)
            return false;
        reloader_->waiting = false;
        loaded.swap(reloader_->loaded);
        error.swap(reloader_->error);
    }
    if (error)
        throw StoreError(*error);
    Adopt(std::move(*loaded));
    return true;
}

void DictConnection::Reread(std::shared_ptr<Reloader> reloader, LoadSource source, FileStamp known,
                            std::function<void()> hook) {
    for (;;) {
        std::optional<Loaded> loaded;
        std::optional<std::string> error;
        bool changed = false;
        // What was read while the file changed again is dropped, and the file read once more.
        for (int round = 0; round < kRereadRounds && !reloader->stop; ++round) {
            const FileStamp now = StampOf(source.path);
            if (round == 0 && now == known)
                break;
            changed = true;
            if (hook)
                hook();
            if (reloader->stop)
                break;
            loaded.reset();
            error.reset();
            try {
                loaded = Build(source);
            } catch (const StoreError &e) {
                error = e.what();
            } catch (const std::exception &e) {
                error = "The dictionary '" + source.path + "' cannot be loaded (" + e.what() + ").";
            }
            if (StampOf(source.path) == now)
                break;
        }
        if (reloader->stop) {
            loaded.reset(); // dropped here, before the connection's owner may wait for this thread
            error.reset();
        }
        std::lock_guard lock(reloader->mutex);
        if (!changed && reloader->again && !reloader->stop) {
            reloader->again = false;
            continue;
        }
        reloader->again = false;
        reloader->running = false;
        if (changed && (loaded || error) && !reloader->stop) {
            reloader->loaded = std::move(loaded);
            reloader->error = std::move(error);
            reloader->waiting = true;
            // Under the lock: the owner empties `ready` under it before it goes away.
            if (reloader->ready)
                reloader->ready();
        }
        reloader->idle.notify_all();
        return;
    }
}

} // namespace lexora::store
