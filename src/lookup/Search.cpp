#include "lookup/Search.h"

#include "lookup/SearchText.h"

namespace lexora::lookup {

int OpenSearchQuery(store::DictQuery &query, std::string_view word, bool fuzzy) {
    query.Close();
    query.SetSql(SearchQueryLines(word, fuzzy));
    query.Open();
    return query.RecordCount();
}

bool PlaceSearchCursor(store::DictQuery &query, std::string_view word, bool) {
    query.First();
    // Exact search compares without regard to case too, so MA and mA both match "mA": the spelling
    // typed is shown, and the list lets the reader reach the other.
    if (query.RecordCount() > 1) {
        query.Locate("slc", word);
        return true;
    }
    return false;
}

} // namespace lexora::lookup
