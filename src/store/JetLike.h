#pragma once
// LIKE as the dictionary's query texts expect it: % any run, _ any one character, [abc], [a-z], [!x];
// letters compare without regard to case. Registered in place of SQLite's own like().

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;

namespace lexora::store {

class LikePatternError final : public std::runtime_error {
  public:
    LikePatternError() : std::runtime_error("Invalid pattern string.") {}
};

// Matches UTF-8 text against a pattern. Throws LikePatternError for an unclosed "[".
bool JetLike(std::string_view text, std::string_view pattern);

// A pattern compiled once, matched against many texts (the same rules as JetLike).
class LikePattern final {
  public:
    explicit LikePattern(std::string_view patternUtf8); // throws LikePatternError
    ~LikePattern();
    LikePattern(LikePattern &&) noexcept;
    LikePattern &operator=(LikePattern &&) noexcept;
    bool Matches(std::string_view textUtf8) const;
    // For a pattern of the form %literal% whose literal is ASCII: the literal in lower case. Such a
    // pattern matches exactly the texts whose ASCII-lower-cased bytes contain it.
    std::optional<std::string> AsciiSubstring() const;

  private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

// Makes `x LIKE y` in the database use JetLike.
void RegisterJetLike(sqlite3 *db);

} // namespace lexora::store
