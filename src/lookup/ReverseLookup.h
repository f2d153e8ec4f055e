#pragma once
// Lookup by meaning over the dictionary store: the index is built in memory from the store's rows on
// the first search by meaning (so opening the dictionary costs nothing more) and again after the
// store read a changed file. The dictionary file is only read.

#include "lookup/ReverseIndex.h"
#include "store/DictConnection.h"
#include "store/DictQuery.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace lexora::lookup {

// The index of the store's records, in the abbreviations' order, their senses deciphered one record
// at a time. A stored value that does not decipher is left out of the index (showing that record
// reports it as usual). Throws store::StoreError when the store cannot be read.
ReverseIndex BuildReverseIndex(store::DictConnection &connection);

class ReverseLookup final {
  public:
    explicit ReverseLookup(store::DictConnection &connection) : connection_(connection) {}
    ReverseLookup(const ReverseLookup &) = delete;
    ReverseLookup &operator=(const ReverseLookup &) = delete;

    // The rows whose meaning matches the typed text (GBK), in the abbreviations' order; none when
    // the text asks for no search by meaning. Throws store::StoreError.
    std::vector<std::int64_t> FindRows(std::string_view typed);

    // Whether the index is built (for the dictionary as it was last read).
    bool Built() const { return built_; }

  private:
    store::DictConnection &connection_;
    ReverseIndex index_;
    std::uint64_t generation_ = 0;
    bool built_ = false;
};

// Closes the query and opens it on the given rows, in the abbreviations' order (as every search
// lists them). Returns the record count. Throws store::StoreError.
int OpenRowsQuery(store::DictQuery &query, const std::vector<std::int64_t> &rows);

} // namespace lexora::lookup
