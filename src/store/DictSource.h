#pragma once
// The dictionary's source layout (UTF-8 TSV: slc, then up to nine triples of full name, Chinese
// explanation and field) and the table layout it is built into.

#include "store/jet4/Jet4Writer.h"

#include <array>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lexora::store {

inline constexpr int kSenseCount = 9;
inline constexpr std::size_t kMaxSourceCells = 1 + 3 * kSenseCount;
inline constexpr std::size_t kMaxAbbreviationChars = 255;

// "qc1" … "qc9" (full name), "zw1" … "zw9" (explanation), "lb1" … "lb9" (field); sense is 1-based.
std::string FullNameColumn(int sense);
std::string ExplanationColumn(int sense);
std::string FieldColumn(int sense);

// The table's columns: slc, qc1…qc9, zw1…zw9, lb1…lb9.
std::vector<std::string> DictionaryColumns();

// One entry of the source: the abbreviation and, per sense, the three plain texts (UTF-8; "" = absent).
struct SourceEntry {
    int line = 0;
    std::string slc;
    std::array<std::array<std::string, 3>, kSenseCount> senses{};
};

class SourceError final : public std::runtime_error {
  public:
    SourceError(int line, const std::string &message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
    int Line() const { return line_; }

  private:
    int line_;
};

// Parses the whole source; the first bad line throws SourceError. Blank lines are skipped.
std::vector<SourceEntry> ParseSource(std::istream &in);

// The source line of an entry's cells (slc first), without the trailing empty cells.
std::string FormatSourceLine(const std::vector<std::string> &cells);

// The table of a dictionary built from the entries: every non-empty text converted to GBK and
// enciphered with the dictionary key (the stored hex is ASCII, so it is also valid UTF-8).
jet4::TableSpec BuildDictionaryTable(const std::vector<SourceEntry> &entries);

} // namespace lexora::store
