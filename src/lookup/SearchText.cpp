/*
 * Turns typed text into the lines of a dictionary query. TrimSearchWord cleans the word;
 * AddSearchCondition quotes it either as an exact comparison or, after ReplaceLikeChars, as a like
 * pattern. SearchQueryLines places that condition between the select line and the order line.
 */
#include "lookup/SearchText.h"

#include "text/GbkText.h"

namespace lexora::lookup {

std::string TrimSearchWord(std::string_view input) {
    std::string word;
    word.reserve(input.size());
    for (char c : input)
        if (c != '.' && static_cast<unsigned char>(c) > 32)
            word.push_back(c);
    return word;
}

std::string ReplaceLikeChars(std::string_view word) {
    std::string out(word);
    // One pass per character; each pass steps over the second byte of a GBK pair, so "a[b]"
    // becomes "a%b%".
    for (char from : {']', '[', ' '}) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            // A lead byte in the last position has no partner and is compared like any other byte.
            if (text::IsGbkLeadByte(static_cast<unsigned char>(out[i])) && i + 1 < out.size()) {
                ++i; // a double-byte character: its second byte may look like a bracket
                continue;
            }
            if (out[i] == from)
                out[i] = '%';
        }
    }
    return out;
}

std::string QuotedSqlText(std::string_view text) {
    std::string q = "'";
    for (char c : text) {
        q.push_back(c);
        // O'Neil becomes 'O''Neil'.
        if (c == '\'')
            q.push_back('\'');
    }
    q.push_back('\'');
    return q;
}

std::optional<std::string> AddSearchCondition(std::string_view column, bool fuzzy, std::string_view word) {
    if (word.empty())
        return std::nullopt;
    if (fuzzy)
        return " where " + std::string(column) + " like " + QuotedSqlText("%" + ReplaceLikeChars(word) + "%");
    return " where " + std::string(column) + " = " + QuotedSqlText(word);
}

std::vector<std::string> SearchQueryLines(std::string_view word, bool fuzzy) {
    std::vector<std::string> lines{"select * from slcb "};
    if (auto condition = AddSearchCondition("slc", fuzzy, word))
        lines.push_back(*condition);
    lines.push_back(" order by slc");
    return lines;
}

} // namespace lexora::lookup
