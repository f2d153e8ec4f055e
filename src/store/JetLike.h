#pragma once
// LIKE as the dictionary's query texts expect it: % any run, _ any one character, [abc], [a-z], [!x];
// letters compare without regard to case. Registered in place of SQLite's own like().

#include <stdexcept>
#include <string_view>

struct sqlite3;

namespace lexora::store {

class LikePatternError final : public std::runtime_error {
public:
    LikePatternError() : std::runtime_error("Invalid pattern string.") {}
};

// Matches UTF-8 text against a pattern. Throws LikePatternError for an unclosed "[".
bool JetLike(std::string_view text, std::string_view pattern);

// Makes `x LIKE y` in the database use JetLike.
void RegisterJetLike(sqlite3 *db);

} // namespace lexora::store
