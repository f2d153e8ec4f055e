#pragma once
// A search on the result query, without the window: the window and the dictionary tool share it.

#include "store/DictQuery.h"

#include <string_view>

namespace lexora::lookup {

// Closes the query, gives it the lines of a search for the (cleaned) word in the mode and opens it.
// Returns the record count. Throws store::StoreError with the engine's text.
int OpenSearchQuery(store::DictQuery &query, std::string_view word, bool fuzzy);

// After a search with matches: the first row becomes current, or with several matches (in either mode)
// the row whose abbreviation equals the word, the exact spelling first (when there is one). Returns
// whether the result list shows (several matches).
bool PlaceSearchCursor(store::DictQuery &query, std::string_view word, bool fuzzy);

} // namespace lexora::lookup
