#include "lookup/CaptureMatch.h"

#include "lookup/PopupLines.h"
#include "lookup/Search.h"
#include "lookup/SearchText.h"
#include "store/DictQuery.h"

#include <vector>

namespace lexora::lookup {
namespace {

bool IsLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// Start offsets of the characters of a GBK text (a lone lead byte at the end counts as one).
std::vector<std::size_t> CharacterStarts(std::string_view s) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); ++i) {
        starts.push_back(i);
        if (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size())
            ++i;
    }
    return starts;
}

} // namespace

std::string AbbreviationKey(std::string_view text) {
    std::string key = TrimSearchWord(text);
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto c = static_cast<unsigned char>(key[i]);
        if (IsLeadByte(c))
            ++i; // the second byte may look like a letter
        else if (c >= 'a' && c <= 'z')
            key[i] = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

bool AbbreviationIsWord(std::string_view abbreviation, std::string_view word) {
    return AbbreviationKey(abbreviation) == AbbreviationKey(word);
}

std::optional<std::string> WordWithoutPluralEnding(std::string_view word) {
    const std::string cleaned = TrimSearchWord(word);
    const std::vector<std::size_t> starts = CharacterStarts(cleaned);
    const std::size_t n = starts.size();
    if (n < 2)
        return std::nullopt;
    const std::string_view last = std::string_view(cleaned).substr(starts[n - 1]);
    if (last != "s" && last != "S")
        return std::nullopt;
    const std::string_view before =
        std::string_view(cleaned).substr(starts[n - 2], starts[n - 1] - starts[n - 2]);
    std::size_t keep = starts[n - 1];
    if (before == "'" || before == "\xA1\xAF") // "'" or "’"
        keep = starts[n - 2];
    else if (last == "S")
        return std::nullopt; // a capital S alone is part of the abbreviation (BS, SOS, OS)
    // Only a stem written as an abbreviation, with two capitals at least: "its", "does" and "it's" are
    // plain words, not the plurals of IT and DOE.
    int capitals = 0;
    for (std::size_t i = 0; i < keep; ++i) {
        auto c = static_cast<unsigned char>(cleaned[i]);
        if (IsLeadByte(c))
            ++i;
        else if (c >= 'A' && c <= 'Z')
            ++capitals;
    }
    if (capitals < 2)
        return std::nullopt;
    return cleaned.substr(0, keep);
}

std::string CaptureSearchForm(std::string_view captured,
                              const std::function<bool(std::string_view)> &hasRecord) {
    const std::optional<std::string> stem = WordWithoutPluralEnding(captured);
    if (!stem)
        return std::string(captured);
    if (hasRecord(TrimSearchWord(captured)) || !hasRecord(*stem))
        return std::string(captured);
    return *stem;
}

std::string CaptureSearchForm(store::DictConnection &connection, std::string_view captured) {
    store::DictQuery exact(connection);
    return CaptureSearchForm(captured, [&exact](std::string_view word) {
        return !word.empty() && OpenSearchQuery(exact, word, false) > 0;
    });
}

std::vector<std::string> CapturePopupLines(const std::string &captured, const std::string &form, bool found,
                                           std::string_view currentAbbreviation,
                                           const std::vector<std::string> &rows) {
    if (found && AbbreviationIsWord(currentAbbreviation, form))
        return ComposePopupLines(captured, true, rows);
    return ComposePopupLines(captured, false, {});
}

} // namespace lexora::lookup
