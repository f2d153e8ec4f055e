#pragma once
// Looking an abbreviation up by its meaning: Chinese text is searched in the Chinese explanations,
// two or more English words in the full English names. The index lives in memory only; the
// dictionary is never written. All texts are GBK.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lexora::lookup {

// What a typed text asks for by meaning.
struct ReverseQuery {
    enum class Kind {
        None,        // neither Chinese nor two English words: no search by meaning
        Explanation, // Chinese: every term occurs in one Chinese explanation
        FullName,    // two or more English words (between blanks): every word is a word of one full
                     // name, in any order
    } kind = Kind::None;
    // Explanation: the pieces of the text between blanks and punctuation; FullName: the words (runs
    // of ASCII letters and digits). ASCII letters in lower case. Quotes, "%", "_", "*", "?" and the
    // like separate terms as a blank does: they are never wildcards or phrase marks.
    std::vector<std::string> terms;
    bool operator==(const ReverseQuery &) const = default;
};

ReverseQuery ParseReverseQuery(std::string_view typed);

// One record as the index reads it: its row in the store and its plain (deciphered) texts.
struct ReverseEntry {
    std::int64_t row = 0;
    std::vector<std::string> fullNames;
    std::vector<std::string> explanations;
};

class ReverseIndex final {
  public:
    ReverseIndex() = default;
    // The entries in the order their matches are to be listed (the abbreviations' order).
    explicit ReverseIndex(const std::vector<ReverseEntry> &entries);

    // Adds the next entry (after those already added, in listing order).
    void Add(const ReverseEntry &entry);

    // The rows of the entries that match, in entry order, each once; none for Kind::None.
    std::vector<std::int64_t> Search(const ReverseQuery &query) const;

    std::size_t EntryCount() const { return rows_.size(); }

  private:
    std::vector<std::int64_t> SearchFullNames(const std::vector<std::string> &words) const;
    std::vector<std::int64_t> SearchExplanations(const std::vector<std::string> &terms) const;

    std::vector<std::int64_t> rows_;
    // Word of a full name → the senses holding it (entry × 16 + sense), ascending.
    std::unordered_map<std::string, std::vector<std::uint32_t>> words_;
    // Every explanation, ASCII folded, each followed by a NUL; where each starts and whose it is.
    std::string explanations_;
    std::vector<std::uint32_t> explanationStarts_;
    std::vector<std::uint32_t> explanationEntries_;
};

} // namespace lexora::lookup
