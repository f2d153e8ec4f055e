#include "lookup/LookUp.h"

#include "geometry/WindowGeometry.h"
#include "lookup/Search.h"
#include "lookup/SearchText.h"

namespace lexora::lookup {

ShownRecord ShowCurrentRecord(const store::DictQuery &query, bool fuzzy, bool listVisible,
                              const RowSink &rowAdded) {
    ShownRecord shown;
    shown.current = query.FieldAsString("slc");
    const int extra = BuildExplanationRows([&query](const std::string &column) { return query.FieldAsString(column); },
                                           [&shown, &rowAdded](const ExplanationRow &row) {
                                               shown.rows.push_back(row);
                                               if (rowAdded)
                                                   rowAdded(row);
                                           });
    // The result list needs the full height, in exact mode too.
    shown.height = EntryWindowHeight(fuzzy || listVisible, extra, geometry::kExpandedHeight);
    shown.caption = ResultCaption(listVisible, query.RecordCount());
    return shown;
}

ShownLookup LookUpAsShown(store::DictQuery &query, std::string_view typed, bool fuzzy, const LookupSteps &steps) {
    ShownLookup shown;
    shown.record.height = geometry::kCollapsedHeight;
    if (typed.empty()) {
        shown.record.caption = EmptyInputCaption();
        return shown;
    }
    shown.searched = true;
    shown.word = TrimSearchWord(typed);
    try {
        shown.records = OpenSearchQuery(query, shown.word, fuzzy);
    } catch (...) {
        if (steps.queryOpened)
            steps.queryOpened(false);
        throw;
    }
    if (steps.queryOpened)
        steps.queryOpened(true);
    if (shown.records == 0) {
        shown.record.caption = NotFoundCaption();
        return shown;
    }
    shown.listVisible = PlaceSearchCursor(query, shown.word, fuzzy);
    if (steps.cursorPlaced)
        steps.cursorPlaced(shown.listVisible);
    shown.record = ShowCurrentRecord(query, fuzzy, shown.listVisible, steps.rowAdded);
    return shown;
}

} // namespace lexora::lookup
