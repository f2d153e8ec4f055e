/*
 * Runs a typed look-up from start to finish against a DictQuery. LookUpAsShown opens the search,
 * falls back to a ReverseLookup when nothing matched, places the cursor and hands the current
 * record to ShowCurrentRecord, which gathers its rows, height and caption. The LookupSteps
 * callbacks fire in that order: query opened, cursor placed, then each row. A window can therefore
 * update while the work runs.
 */
#include "lookup/LookUp.h"

#include "geometry/WindowGeometry.h"
#include "lookup/Search.h"
#include "lookup/SearchText.h"

namespace lexora::lookup {

std::string CurrentAbbreviation(const store::DictQuery &query) {
    // Any failure while reading the field, of whatever type, is swallowed and reported as an empty
    // abbreviation.
    try {
        if (query.Active() && query.RecordCount() > 0)
            return query.FieldAsString("slc");
    } catch (...) {
    }
    return {};
}

ShownRecord ShowCurrentRecord(const store::DictQuery &query, bool fuzzy, bool listVisible,
                              const RowSink &rowAdded, bool byMeaning) {
    ShownRecord shown;
    shown.current = query.FieldAsString("slc");
    const int extra =
        BuildExplanationRows([&query](const std::string &column) { return query.FieldAsString(column); },
                             [&shown, &rowAdded](const ExplanationRow &row) {
                                 shown.rows.push_back(row);
                                 if (rowAdded)
                                     rowAdded(row);
                             });
    // The result list needs the full height, in exact mode too.
    shown.height = EntryWindowHeight(fuzzy || listVisible, extra, geometry::kExpandedHeight);
    shown.caption = byMeaning ? MeaningResultCaption(query.RecordCount())
                              : ResultCaption(listVisible, query.RecordCount());
    return shown;
}

ShownLookup LookUpAsShown(store::DictQuery &query, std::string_view typed, bool fuzzy,
                          const LookupSteps &steps, ReverseLookup *byMeaning) {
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
        // Nothing by its letters: by its meaning. A search that found something stays as it was.
        if (shown.records == 0 && byMeaning) {
            // The meaning search gets the raw typed text, not the trimmed word that the
            // abbreviation search used.
            const std::vector<std::int64_t> rows = byMeaning->FindRows(typed);
            if (!rows.empty()) {
                shown.records = OpenRowsQuery(query, rows);
                // byMeaning is set only when reopening the query on the found rows yields records.
                shown.byMeaning = shown.records > 0;
            }
        }
    } catch (...) {
        // The window learns that the query failed before the exception reaches the caller; the
        // bare throw rethrows the original error.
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
    if (shown.byMeaning) {
        // The list shows even for one record: the reader asked for its abbreviation.
        query.First();
        shown.listVisible = true;
    } else {
        shown.listVisible = PlaceSearchCursor(query, shown.word, fuzzy);
    }
    if (steps.cursorPlaced)
        steps.cursorPlaced(shown.listVisible);
    shown.record = ShowCurrentRecord(query, fuzzy, shown.listVisible, steps.rowAdded, shown.byMeaning);
    return shown;
}

} // namespace lexora::lookup
