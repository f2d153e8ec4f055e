#pragma once
// The connection to the dictionary file: checks the file and its password, then reads table slcb's rows
// into memory of its own (RowArena.h), which an in-memory SQL database presents as table slcb
// (RowsTable.h), so that the query texts run as they are written. The file is only read.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;

namespace lexora::store {

class RowArena;

// The program's connection string: the only place that holds the dictionary's password.
inline constexpr std::string_view kDictionaryConnectionString =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=slc.qrf;Persist Security Info=False;"
    "Jet OLEDB:Database Password=marlowe19970412";

inline constexpr std::string_view kDictionaryTable = "slcb";

// The value of one key of a connection string (keys compare without regard to case); "" when absent.
std::string ConnectionStringValue(std::string_view connectionString, std::string_view key);

// The same connection string with one key's value replaced (or the key added); values that hold ";", a
// quote, "=" or surrounding blanks are written in double quotes, so they read back as they were.
std::string WithConnectionValue(std::string_view connectionString, std::string_view key,
                                std::string_view value);

// The program's connection string pointed at the dictionary file `path` (as given: relative paths are
// looked for in the working directory), with another password when one is given.
std::string DictionaryConnectionString(std::string_view path,
                                       const std::optional<std::string> &password = {});

// The password the program opens its dictionary with.
std::string DictionaryPassword();

class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The abbreviations of one load, in the order `order by slc` gives (without regard to ASCII case, then
// by row), for the searches that filter on nothing else. NULL abbreviations are left out.
struct AbbreviationList {
    std::string original;             // as stored (UTF-8), back to back
    std::string folded;               // the same with ASCII letters in lower case (same byte offsets)
    std::vector<std::uint32_t> ends;  // end offset of each abbreviation
    std::vector<std::int64_t> rowids; // its row number (rowid) in table slcb

    std::size_t Size() const { return ends.size(); }
    std::size_t Begin(std::size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
    std::string_view Original(std::size_t i) const {
        return std::string_view(original).substr(Begin(i), ends[i] - Begin(i));
    }
};

// One load of the file. Queries keep the load they ran on while they read its rows, also when the
// connection has read the file again meanwhile.
struct DictSnapshot {
    DictSnapshot() = default;
    ~DictSnapshot();
    DictSnapshot(const DictSnapshot &) = delete;
    DictSnapshot &operator=(const DictSnapshot &) = delete;
    sqlite3 *db = nullptr;
    std::shared_ptr<const RowArena> rows;          // what table slcb presents (the database holds it too)
    std::optional<AbbreviationList> abbreviations; // absent when the table has no plain slc column
};

class DictConnection final {
  public:
    explicit DictConnection(std::string connectionString = std::string(kDictionaryConnectionString));
    ~DictConnection();
    DictConnection(const DictConnection &) = delete;
    DictConnection &operator=(const DictConnection &) = delete;

    // Resolves the data source against the current working directory and loads the file.
    void Open();

    // Starts loading the dictionary of `connectionString` on a thread of its own, exactly as Open() would
    // load it now, so that a program can build its windows meanwhile. The next Open() of a connection
    // that would load the same file the same way takes that load over, waiting for it to end, and throws
    // the error it met, if any, as its own; any other Open() loads by itself. One load ahead at a time.
    static void LoadAhead(std::string connectionString);
    void Close();
    bool Connected() const { return snapshot_ != nullptr; }

    // The full path of the file (known after Open, also when it failed).
    const std::string &FilePath() const { return path_; }

    // The database, read again first when the file changed since it was loaded. Throws StoreError.
    sqlite3 *Database();
    // The same with the load's abbreviations.
    std::shared_ptr<const DictSnapshot> Snapshot();

    // Reading again in the background, for a window that must never wait on the file. From here on a
    // query does no file work at all: Snapshot() answers from the load in use and has a worker thread look
    // whether the file changed; a changed file is read there, one re-read at a time, and read once more
    // when it changed again while it was read. `ready` runs on the worker thread when a new load or an
    // error waits to be taken: it should only hand over to the owner's thread (it must not call the
    // connection), which then calls TakeReload(). It is never called after StopReloading() or once the
    // connection is gone. (With nothing loaded yet, Snapshot() still reads the file at once.)
    void ReloadInBackground(std::function<void()> ready);
    // Back to reading on the caller's thread. A running re-read is told to stop, waited for a moment and
    // otherwise left to end on its own; its outcome is dropped.
    void StopReloading();
    // Puts the waiting re-read in use: true when it brought a new load (Generation() counts it), false when
    // nothing waits. Throws StoreError when the file could not be read again: the load in use stays, and
    // the next query tries the file again.
    bool TakeReload();
    // A look at the file or a re-read is under way, or its outcome waits to be taken.
    bool Reloading() const;
    // For tests: runs on the worker thread just before each re-read of the file.
    void SetRereadHook(std::function<void()> hook);

    // Rows loaded by the last (re)load.
    std::size_t RowCount() const { return rows_; }

    // Caps for query texts from outside (the tool's sql command): a statement running past `time` from
    // now is interrupted ("interrupted"), and SQLite may take at most `heapBytes` more memory than the
    // loaded dictionary holds ("out of memory"). Queries may only ever read: whatever the limits, an
    // authorizer on the in-memory database denies ATTACH, every write, pragmas and extensions.
    void LimitQueries(std::chrono::milliseconds time, std::int64_t heapBytes);

    // Where loaded dictionaries of at least `minimumBytes` are kept for the next open (see DictCache.h);
    // an empty folder keeps nothing. By default the user's cache folder, from 8 MiB on.
    void SetCache(std::filesystem::path folder, std::uint64_t minimumBytes);
    // True when the last (re)load came from the cache.
    bool LoadedFromCache() const { return fromCache_; }

    // Counts the (re)loads: what is kept from the rows of one load is stale once it changes.
    std::uint64_t Generation() const { return generation_; }

  private:
    struct FileStamp {
        long long size = -1, mtimeNs = 0, ctimeNs = 0;
        unsigned long long inode = 0, device = 0;
        bool operator==(const FileStamp &) const = default;
    };
    // What a load needs, copied, so that it can run on any thread.
    struct LoadSource {
        std::string path;
        std::string password;
        std::filesystem::path cacheFolder;
        std::uint64_t cacheFrom = 0;
    };
    // One load, not yet in use.
    struct Loaded {
        std::shared_ptr<DictSnapshot> snapshot;
        std::size_t rows = 0;
        bool fromCache = false;
        FileStamp stamp; // of the file as read; empty when it changed while it was read
    };
    struct Reloader;
    struct Ahead;

    void Load();
    static std::string ResolvedPath(const std::string &connectionString);
    static LoadSource SourceOf(const std::string &connectionString, std::string path,
                               std::filesystem::path cacheFolder, std::uint64_t cacheFrom);
    LoadSource Source() const;
    // Reads the file into a new load, touching nothing of a connection; throws StoreError.
    static Loaded Build(const LoadSource &source);
    static std::shared_ptr<DictSnapshot> Publish(std::shared_ptr<const RowArena> rows);
    static FileStamp StampOf(const std::string &path);
    void Adopt(Loaded loaded);
    void StartReread();
    static void Reread(std::shared_ptr<Reloader> reloader, LoadSource source, FileStamp known,
                       std::function<void()> hook);
    FileStamp Stamp() const;

    std::string connectionString_;
    std::string path_;
    std::shared_ptr<DictSnapshot> snapshot_;
    FileStamp stamp_;
    std::size_t rows_ = 0;
    bool limited_ = false;
    std::filesystem::path cacheFolder_;
    static constexpr std::uint64_t kCacheFrom = 8u << 20;
    std::uint64_t cacheFrom_ = kCacheFrom;
    bool fromCache_ = false;
    std::chrono::steady_clock::time_point deadline_{};
    std::uint64_t generation_ = 0;
    std::shared_ptr<Reloader> reloader_; // set while re-reading in the background
    std::thread worker_;
    std::function<void()> rereadHook_;
};

} // namespace lexora::store
