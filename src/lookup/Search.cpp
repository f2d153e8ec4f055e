#include "lookup/Search.h"

#include "lookup/SearchText.h"

namespace lexora::lookup {

int OpenSearchQuery(store::DictQuery &query, std::string_view word, bool fuzzy) {
    query.Close();
    query.SetSql(SearchQueryLines(word, fuzzy));
    query.Open();
    return query.RecordCount();
}

bool PlaceSearchCursor(store::DictQuery &query, std::string_view word, bool fuzzy) {
    query.First();
    if (query.RecordCount() > 1 && fuzzy) {
        query.Locate("slc", word);
        return true;
    }
    return false;
}

} // namespace lexora::lookup
