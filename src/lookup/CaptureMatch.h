#pragma once
// Which record may explain a word captured under the pointer, and which form of the word to look up.
// A reader takes the floating window for the meaning of the word itself, so only a record whose
// abbreviation is that word explains it; an abbreviation that merely contains the word does not.
// All texts are GBK.

#include "store/DictConnection.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexora::lookup {

// The word as the search compares it: dots and blanks dropped (as the search cleans its input) and
// ASCII letters folded to upper case; the bytes of double-byte characters are left alone.
std::string AbbreviationKey(std::string_view text);

// Whether a record's abbreviation is the word, letter case and dots aside.
bool AbbreviationIsWord(std::string_view abbreviation, std::string_view word);

// The word without a final plural "s" or possessive "'s" / "’s" (also "'S" / "’S" in capitals), after
// the search's cleaning; none when the word has no such ending or what is left is not written as an
// abbreviation (two capitals at least). "CPUs" → "CPU", "CEO's." → "CEO"; "its", "it's" → none. A
// trailing byte that belongs to a double-byte character is no ending.
std::optional<std::string> WordWithoutPluralEnding(std::string_view word);

// The form of a captured word to look up: the word itself when it has a record of its own or no plural
// or possessive ending, else the word without that ending when that has a record, else the word itself.
// hasRecord answers whether a cleaned word has a record whose abbreviation equals it.
std::string CaptureSearchForm(std::string_view captured,
                              const std::function<bool(std::string_view)> &hasRecord);
// The same, asking the store with an exact search (letter case aside) of its own, so the result query
// is left alone. Throws store::StoreError.
std::string CaptureSearchForm(store::DictConnection &connection, std::string_view captured);

// The floating window's lines for a captured word (heading as captured): the rows of the current record
// when the search found records and the current one's abbreviation is the form looked up, else the
// heading and the not-found line, as for no record.
std::vector<std::string> CapturePopupLines(const std::string &captured, const std::string &form, bool found,
                                           std::string_view currentAbbreviation,
                                           const std::vector<std::string> &rows);

} // namespace lexora::lookup
