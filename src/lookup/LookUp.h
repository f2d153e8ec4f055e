#pragma once
// A word looked up as the window shows it: the search, the record it lands on, and what the strip then
// shows (caption, height, result list, explanation rows). The window and `lexora-dict lookup` both run
// this; the window follows the steps as they happen to show each at once. All texts are GBK.

#include "lookup/EntryDisplay.h"
#include "lookup/ReverseLookup.h"
#include "store/DictQuery.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lexora::lookup {

// What the strip shows for the current record.
struct ShownRecord {
    std::string caption;
    int height = 0;
    std::string current; // the record's abbreviation
    std::vector<ExplanationRow> rows;
};

// What the strip shows after a look-up.
struct ShownLookup {
    bool searched = false; // false: nothing was typed, no search ran
    std::string word;      // the cleaned search word
    int records = 0;
    bool listVisible = false; // the result list shows (several matches, or matches by meaning)
    bool byMeaning = false;   // no abbreviation matched; the records were found by their meaning
    ShownRecord record;       // caption and height also when nothing was found or typed
};

// Steps a window follows while the look-up runs; each may be left empty.
struct LookupSteps {
    // The query was opened (true) or closed by a failing search (false; the error follows).
    std::function<void(bool opened)> queryOpened;
    // Matches were found and the cursor placed, before the current record is read.
    std::function<void(bool listVisible)> cursorPlaced;
    // One row of the explanation list, as it is read: rows read before an error stay shown.
    RowSink rowAdded;
};

// The current record of an open query as the strip shows it; listVisible: whether the result list shows;
// byMeaning: the records were found by meaning (the caption says so).
// Throws what deciphering a stored value throws, after the rows before it were given to rowAdded.
ShownRecord ShowCurrentRecord(const store::DictQuery &query, bool fuzzy, bool listVisible,
                              const RowSink &rowAdded = {}, bool byMeaning = false);

// The abbreviation (GBK) of the record an open query's cursor is on; empty when the query holds none or its
// value cannot be read.
std::string CurrentAbbreviation(const store::DictQuery &query);

// Looks up a typed text (GBK, blanks count as typed) in the mode on the query. When no abbreviation
// matches and byMeaning is given, the text is looked up by meaning (Chinese in the explanations, two
// or more English words in the full names); the records found fill the result list in the
// abbreviations' order and the first is shown. Throws store::StoreError with the engine's text when
// the search fails.
ShownLookup LookUpAsShown(store::DictQuery &query, std::string_view typed, bool fuzzy,
                          const LookupSteps &steps = {}, ReverseLookup *byMeaning = nullptr);

} // namespace lexora::lookup
