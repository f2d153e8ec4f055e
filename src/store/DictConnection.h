#pragma once
// The connection to the dictionary file: checks the file and its password, then loads table slcb into
// an in-memory SQL database where the query texts run as they are written. The file is only read.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;

namespace lexora::store {

// The program's connection string: the only place that holds the dictionary's password.
inline constexpr std::string_view kDictionaryConnectionString =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=slc.qrf;Persist Security Info=False;"
    "Jet OLEDB:Database Password=marlowe19970412";

inline constexpr std::string_view kDictionaryTable = "slcb";

// The value of one key of a connection string (keys compare without regard to case); "" when absent.
std::string ConnectionStringValue(std::string_view connectionString, std::string_view key);

// The same connection string with one key's value replaced (or the key added); values that hold ";", a
// quote, "=" or surrounding blanks are written in double quotes, so they read back as they were.
std::string WithConnectionValue(std::string_view connectionString, std::string_view key, std::string_view value);

// The program's connection string pointed at the dictionary file `path` (as given: relative paths are
// looked for in the working directory), with another password when one is given.
std::string DictionaryConnectionString(std::string_view path, const std::optional<std::string> &password = {});

// The password the program opens its dictionary with.
std::string DictionaryPassword();

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DictConnection final {
public:
    explicit DictConnection(std::string connectionString = std::string(kDictionaryConnectionString));
    ~DictConnection();
    DictConnection(const DictConnection &) = delete;
    DictConnection &operator=(const DictConnection &) = delete;

    // Resolves the data source against the current working directory and loads the file.
    void Open();
    void Close();
    bool Connected() const { return db_ != nullptr; }

    // The full path of the file (known after Open, also when it failed).
    const std::string &FilePath() const { return path_; }

    // The database, read again first when the file changed since it was loaded. Throws StoreError.
    sqlite3 *Database();

    // Rows loaded by the last (re)load.
    std::size_t RowCount() const { return rows_; }

    // Caps for query texts from outside (the tool's sql command): a statement running past `time` from
    // now is interrupted ("interrupted"), and SQLite may take at most `heapBytes` more memory than the
    // loaded dictionary holds ("out of memory"). Queries may only ever read: whatever the limits, an
    // authorizer on the in-memory database denies ATTACH, every write, pragmas and extensions.
    void LimitQueries(std::chrono::milliseconds time, std::int64_t heapBytes);

private:
    struct FileStamp {
        long long size = -1, mtimeNs = 0, ctimeNs = 0;
        unsigned long long inode = 0, device = 0;
        bool operator==(const FileStamp &) const = default;
    };
    void Load();
    FileStamp Stamp() const;

    std::string connectionString_;
    std::string path_;
    sqlite3 *db_ = nullptr;
    FileStamp stamp_;
    std::size_t rows_ = 0;
    bool limited_ = false;
    std::chrono::steady_clock::time_point deadline_{};
};

} // namespace lexora::store
