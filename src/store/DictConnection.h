#pragma once
// The connection to the dictionary file: checks the file and its password, then loads table slcb into
// an in-memory SQL database where the query texts run as they are written. The file is only read.

#include <cstdint>
#include <memory>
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

// The same connection string with one key's value replaced (or the key added).
std::string WithConnectionValue(std::string_view connectionString, std::string_view key, std::string_view value);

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

    // Counts the (re)loads: what is kept from the rows of one load is stale once it changes.
    std::uint64_t Generation() const { return generation_; }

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
    std::uint64_t generation_ = 0;
};

} // namespace lexora::store
