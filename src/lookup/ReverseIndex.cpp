/*
 * Parses a typed text into a search by meaning and answers it from an in-memory index of
 * deciphered records. ParseReverseQuery picks Chinese explanation terms or English full-name
 * words. Add files each entry's full-name words in a word-to-sense map and appends its
 * explanations to one NUL-separated buffer; Search then intersects sense lists or scans that
 * buffer. Entries must be added in listing order: sense ids and buffer offsets grow with it, which
 * keeps word lists sorted and results in entry order.
 */
#include "lookup/ReverseIndex.h"

#include <algorithm>
#include <cstring>

namespace lexora::lookup {
namespace {

// A byte in 0x81–0xFE opens a GBK double-byte character; the trail byte after it may fall in the
// ASCII range.
bool IsLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Double-byte characters of the GBK symbol rows (full-width punctuation, ①, “ ” …), not Chinese.
bool IsSymbolLead(unsigned char c) {
    return c >= 0xA1 && c <= 0xA9;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters in lower case; the bytes of double-byte characters are left alone.
std::string Folded(std::string_view s) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The trail byte is skipped because it can equal an ASCII letter, and lowering it would
        // turn the character into a different one.
        if (IsLeadByte(static_cast<unsigned char>(out[i])))
            ++i;
        else
            out[i] = Lower(out[i]);
    }
    return out;
}

// The runs of ASCII letters and digits, lower-cased; everything else (double-byte characters too)
// separates them.
std::vector<std::string> EnglishWords(std::string_view s) {
    std::vector<std::string> words;
    std::string word;
    // For example "World Health-2 Org" gives world, health, 2 and org.
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (IsAsciiAlnum(c)) {
            word.push_back(Lower(static_cast<char>(c)));
            continue;
        }
        if (!word.empty())
            words.push_back(std::move(word));
        word.clear();
        if (IsLeadByte(c))
            ++i;
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// Whether needle occurs in hay starting on a character boundary (a match from the second byte of a
// double-byte character is no match).
bool ContainsAtBoundary(std::string_view hay, std::string_view needle) {
    if (needle.empty())
        return true;
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        if (hay.compare(i, needle.size(), needle) == 0)
            return true;
        // After comparing at a lead byte the loop steps over its trail, so only character starts
        // are tried.
        if (IsLeadByte(static_cast<unsigned char>(hay[i])))
            ++i;
    }
    return false;
}

bool StartsOnBoundary(std::string_view text, std::size_t at) {
    std::size_t i = 0;
    while (i < at)
        i += IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    return i == at;
}

} // namespace

ReverseQuery ParseReverseQuery(std::string_view typed) {
    ReverseQuery query;
    bool chinese = false;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        auto c = static_cast<unsigned char>(typed[i]);
        // Only a lead byte with a byte after it counts. Symbol-row characters alone, such as
        // full-width punctuation, do not make the text Chinese.
        if (IsLeadByte(c) && i + 1 < typed.size()) {
            chinese = chinese || !IsSymbolLead(c);
            ++i;
        }
    }
    if (chinese) {
        std::string term;
        auto flush = [&] {
            if (!term.empty())
                query.terms.push_back(Folded(term));
            term.clear();
        };
        for (std::size_t i = 0; i < typed.size(); ++i) {
            auto c = static_cast<unsigned char>(typed[i]);
            // Chinese characters and ASCII letters and digits join one term; symbol-row characters
            // and any other byte, blanks included, end it. Two Chinese runs split by a blank give
            // two terms, and letters directly followed by Chinese give one term with the letters
            // lowered.
            if (IsLeadByte(c) && i + 1 < typed.size()) {
                if (IsSymbolLead(c))
                    flush();
                else
                    term.append(typed.substr(i, 2));
                ++i;
            } else if (IsAsciiAlnum(c)) {
                term.push_back(static_cast<char>(c));
            } else {
                flush();
            }
        }
        flush();
        query.kind = ReverseQuery::Kind::Explanation;
        return query;
    }
    // Two English words are two pieces between blanks that hold letters or digits: "a.b.c" and
    // "world-health" are one word each, taken for a mistyped abbreviation.
    int pieces = 0;
    bool counted = false; // the current piece has been counted
    for (char ch : typed) {
        auto c = static_cast<unsigned char>(ch);
        // Bytes up to 32 end a piece; a piece is counted once, at its first letter or digit.
        if (c <= 32) {
            counted = false;
            continue;
        }
        if (!counted && IsAsciiAlnum(c)) {
            ++pieces;
            counted = true;
        }
    }
    // A single piece leaves kind None with no terms, so Search finds nothing for it.
    if (pieces >= 2) {
        query.terms = EnglishWords(typed);
        query.kind = ReverseQuery::Kind::FullName;
    }
    return query;
}

ReverseIndex::ReverseIndex(const std::vector<ReverseEntry> &entries) {
    rows_.reserve(entries.size());
    for (const auto &entry : entries)
        Add(entry);
}

void ReverseIndex::Add(const ReverseEntry &entry) {
    const std::size_t e = rows_.size();
    rows_.push_back(entry.row);
    // Sense ids are e × 16 + s, so only the first 16 full names of an entry are indexed: entry 2,
    // sense 3 is 35. Since e only grows, each word's list stays ascending.
    for (std::size_t s = 0; s < entry.fullNames.size() && s < 16; ++s) {
        const auto sense = static_cast<std::uint32_t>(e * 16 + s);
        for (auto &word : EnglishWords(entry.fullNames[s])) {
            auto &senses = words_[std::move(word)];
            // A word repeated within one full name is filed only once for that sense.
            if (senses.empty() || senses.back() != sense)
                senses.push_back(sense);
        }
    }
    for (const auto &text : entry.explanations) {
        if (text.empty())
            continue;
        // Empty explanations get no start. NULs inside a text are removed, so the only NULs in the
        // buffer are separators.
        explanationStarts_.push_back(static_cast<std::uint32_t>(explanations_.size()));
        explanationEntries_.push_back(static_cast<std::uint32_t>(e));
        // A NUL ends each text, so no match runs from one into the next.
        std::string folded = Folded(text);
        folded.erase(std::remove(folded.begin(), folded.end(), '\0'), folded.end());
        explanations_ += folded;
        explanations_.push_back('\0');
    }
}

std::vector<std::int64_t> ReverseIndex::Search(const ReverseQuery &query) const {
    if (query.terms.empty())
        return {};
    switch (query.kind) {
    case ReverseQuery::Kind::FullName:
        return SearchFullNames(query.terms);
    case ReverseQuery::Kind::Explanation:
        return SearchExplanations(query.terms);
    case ReverseQuery::Kind::None:
        break;
    }
    return {};
}

std::vector<std::int64_t> ReverseIndex::SearchFullNames(const std::vector<std::string> &words) const {
    std::vector<const std::vector<std::uint32_t> *> lists;
    for (const auto &word : words) {
        auto it = words_.find(word);
        if (it == words_.end())
            return {};
        lists.push_back(&it->second);
    }
    // Starting from the shortest list keeps the intersections small. Matching is per sense: all
    // words must occur in one full name, not spread over an entry's senses.
    std::sort(lists.begin(), lists.end(), [](auto *a, auto *b) { return a->size() < b->size(); });
    std::vector<std::uint32_t> senses = *lists.front();
    for (std::size_t k = 1; k < lists.size() && !senses.empty(); ++k) {
        std::vector<std::uint32_t> both;
        std::set_intersection(senses.begin(), senses.end(), lists[k]->begin(), lists[k]->end(),
                              std::back_inserter(both));
        senses = std::move(both);
    }
    std::vector<std::int64_t> rows;
    std::uint32_t last = UINT32_MAX;
    // The senses of one entry are adjacent in the sorted list, so comparing with the last entry
    // drops duplicates.
    for (std::uint32_t sense : senses) {
        std::uint32_t entry = sense / 16;
        if (entry != last)
            rows.push_back(rows_[entry]);
        last = entry;
    }
    return rows;
}

std::vector<std::int64_t> ReverseIndex::SearchExplanations(const std::vector<std::string> &terms) const {
    // Scan for the longest term; check the others in each explanation that holds it.
    const std::string &first = *std::max_element(
        terms.begin(), terms.end(), [](const auto &a, const auto &b) { return a.size() < b.size(); });
    std::vector<std::int64_t> rows;
    std::uint32_t last = UINT32_MAX;
    const char *base = explanations_.data();
    std::size_t from = 0;
    while (from < explanations_.size()) {
        const void *hit = ::memmem(base + from, explanations_.size() - from, first.data(), first.size());
        if (!hit)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const char *>(hit) - base);
        // upper_bound finds the first start past the hit, and the one before it holds the hit:
        // starts 0, 12, 30 and a hit at 15 give explanation 1.
        const auto which =
            static_cast<std::size_t>(std::upper_bound(explanationStarts_.begin(), explanationStarts_.end(),
                                                      static_cast<std::uint32_t>(at)) -
                                     explanationStarts_.begin() - 1);
        const std::size_t start = explanationStarts_[which];
        const std::size_t end = explanations_.find('\0', start);
        const std::string_view text(base + start, end - start);
        if (!StartsOnBoundary(text, at - start)) {
            // A hit that begins on a trail byte is no match, so the scan resumes one byte further
            // on.
            from = at + 1;
            continue;
        }
        const bool all = std::all_of(terms.begin(), terms.end(),
                                     [&](const std::string &term) { return ContainsAtBoundary(text, term); });
        const std::uint32_t entry = explanationEntries_[which];
        // Each explanation is judged once, at its first boundary hit. Buffer order follows entry
        // order, so rows come out in entry order, and last drops repeats from the same entry.
        if (all && entry != last) {
            rows.push_back(rows_[entry]);
            last = entry;
        }
        from = end + 1; // on to the next explanation
    }
    return rows;
}

} // namespace lexora::lookup
