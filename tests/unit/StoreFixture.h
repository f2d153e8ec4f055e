#pragma once
// Small dictionaries written with our own writer, in a scratch folder, for the store's tests.

#include "store/DictSource.h"
#include "store/jet4/Jet4Writer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace lexora::testing {

class ScratchDir final {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::filesystem::path &Path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// An entry: the abbreviation, then the plain (UTF-8) texts of its senses, three per sense.
struct Entry {
    std::string slc;
    std::vector<std::string> cells;
};

// Writes a dictionary with enciphered senses and the given password (default: the program's).
void WriteDictionary(const std::filesystem::path &file, const std::vector<Entry> &entries,
                     const std::string &password = "");
// Writes table slcb with the stored values exactly as given (slc then the 27 columns in table order).
void WriteRawDictionary(const std::filesystem::path &file, const std::vector<std::vector<jet4::Cell>> &rows,
                        const std::string &password);

// The program's connection string pointed at a file.
std::string ConnectionTo(const std::filesystem::path &file, const std::string &password = "");

} // namespace lexora::testing
