/*
 * Helpers that let the store tests make real dictionary files: a temporary folder that removes
 * itself, two writers and a connection string for a file. WriteDictionary follows the program's
 * own path, turning entries into tab-separated lines for ParseSource and BuildDictionaryTable.
 * WriteRawDictionary puts the given cells straight into table slcb. Both pass the table and
 * password to jet4::WriteDatabase.
 */
#include "StoreFixture.h"

#include "store/DictConnection.h"

#include <cstdlib>
#include <sstream>

namespace lexora::testing {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lexora-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern then names the folder it created.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteDictionary(const std::filesystem::path &file, const std::vector<Entry> &entries,
                     const std::string &password) {
    std::ostringstream source;
    for (const auto &e : entries) {
        source << e.slc;
        for (const auto &c : e.cells)
            source << '\t' << c;
        source << '\n';
    }
    std::istringstream in(source.str());
    jet4::WriteOptions options;
    // An empty password falls back to the program's dictionary password.
    options.password = password.empty() ? store::DictionaryPassword() : password;
    jet4::WriteDatabase(file.string(), store::BuildDictionaryTable(store::ParseSource(in)), options);
}

void WriteRawDictionary(const std::filesystem::path &file, const std::vector<std::vector<jet4::Cell>> &rows,
                        const std::string &password) {
    jet4::TableSpec table;
    table.name = "slcb";
    for (const auto &name : store::DictionaryColumns())
        table.columns.push_back({name, name == "slc" ? jet4::ColumnKind::Text : jet4::ColumnKind::Memo});
    for (auto row : rows) {
        // Rows are padded with default cells, or cut, to the column count.
        row.resize(table.columns.size());
        table.rows.push_back(row);
    }
    jet4::WriteOptions options;
    options.password = password;
    jet4::WriteDatabase(file.string(), table, options);
}

std::string ConnectionTo(const std::filesystem::path &file, const std::string &password) {
    // An empty password is passed as nullopt rather than as an empty string.
    return store::DictionaryConnectionString(
        file.string(), password.empty() ? std::nullopt : std::optional<std::string>(password));
}

} // namespace lexora::testing
