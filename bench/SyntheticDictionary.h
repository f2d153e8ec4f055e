#pragma once
// Synthetic dictionaries for the benchmarks: entries shaped like the real ones (2-8 character
// abbreviations, one to three senses of an English name, a Chinese explanation and a field).

#include "store/DictSource.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lexora::bench {

std::vector<store::SourceEntry> SyntheticEntries(std::size_t count, unsigned seed = 1997);

// Writes the entries as a dictionary file with the program's password (aside, then renamed).
void WriteSyntheticDictionary(const std::string &path, std::size_t count);

} // namespace lexora::bench
