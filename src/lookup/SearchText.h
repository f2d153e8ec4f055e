#pragma once
// The texts of a search: cleaning the typed word and building the query over the dictionary table.
// All texts are GBK.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexora::lookup {

// Drops every "." and every character of code 32 or less; keeps the rest, case unchanged.
std::string TrimSearchWord(std::string_view input);

// Fuzzy mode: every "]", then every "[", then every space becomes "%" (whole characters only: the
// second byte of a Chinese character is left alone).
std::string ReplaceLikeChars(std::string_view word);

// The text between single quotes, each single quote inside doubled.
std::string QuotedSqlText(std::string_view text);

// The condition line for the word: none for an empty word; " where slc like '%word%'" in fuzzy mode
// and " where slc = 'word'" in exact mode (for the given column name).
std::optional<std::string> AddSearchCondition(std::string_view column, bool fuzzy, std::string_view word);

// The query lines of a search: "select * from slcb ", the condition line if any, " order by slc".
std::vector<std::string> SearchQueryLines(std::string_view word, bool fuzzy);

} // namespace lexora::lookup
