#include "lookup/PopupLines.h"

#include "text/GbkText.h"

#include <algorithm>
#include <string_view>

namespace lexora::lookup {
namespace {

constexpr std::size_t kExplanationIndent = 6;

// Byte length of the character at i: 2 for a GBK double-byte character, else 1.
std::size_t CharLength(std::string_view s, std::size_t i) {
    return text::GbkPrefixLength(s.substr(i), 1) == 1 ? 1 : std::min<std::size_t>(2, s.size() - i);
}

bool IsBlank(std::string_view c) {
    return c.size() == 1 && static_cast<unsigned char>(c[0]) <= 32;
}

bool OneOf(std::string_view c, std::initializer_list<std::string_view> set) {
    return std::find(set.begin(), set.end(), c) != set.end();
}

// GBK: （ A3A8, ［ A3DB, ｛ A3FB, 【 A1BE, 《 A1B6, 〈 A1B4, 「 A1B8, 『 A1BA, 〔 A1B2, “ A1B0, ‘ A1AE.
bool Opens(std::string_view c) {
    return OneOf(c, {"(", "[", "{", "\xA3\xA8", "\xA3\xDB", "\xA3\xFB", "\xA1\xBE", "\xA1\xB6", "\xA1\xB4",
                     "\xA1\xB8", "\xA1\xBA", "\xA1\xB2", "\xA1\xB0", "\xA1\xAE"});
}

// Closing brackets and the marks that never start a line: ） ］ ｝ 】 》 〉 」 』 〕 ” ’ ， 。 、 ； ： ？ ！
bool Closes(std::string_view c) {
    return OneOf(c, {")",        "]",        "}",        ",",        ".",        ";",        ":",
                     "?",        "!",        "\xA3\xA9", "\xA3\xDD", "\xA3\xFD", "\xA1\xBF", "\xA1\xB7",
                     "\xA1\xB5", "\xA1\xB9", "\xA1\xBB", "\xA1\xB3", "\xA1\xB1", "\xA1\xAF", "\xA3\xAC",
                     "\xA1\xA3", "\xA1\xA2", "\xA3\xBB", "\xA3\xBA", "\xA3\xBF", "\xA3\xA1"});
}

// ① … ⑨ are A2 D9 … A2 E1.
bool IsCircledNumber(std::string_view c) {
    return c.size() == 2 && c[0] == '\xA2' && static_cast<unsigned char>(c[1]) >= 0xD9 &&
           static_cast<unsigned char>(c[1]) <= 0xE1;
}

struct Break {
    std::size_t end;    // the line keeps [0, end)
    std::size_t resume; // the continuation starts here
};

// The last place within the budget, after `lead` bytes, where `s` may break.
Break FindBreak(std::string_view s, std::size_t budget, std::size_t lead) {
    std::vector<std::size_t> starts; // character starts, up to the first one past the budget
    for (std::size_t i = 0; i < s.size() && i <= budget; i += CharLength(s, i))
        starts.push_back(i);
    auto at = [&](std::size_t k) { return s.substr(starts[k], CharLength(s, starts[k])); };
    std::size_t best = 0, resume = 0;
    for (std::size_t k = 1; k < starts.size(); ++k) {
        const std::size_t b = starts[k];
        if (b <= lead)
            continue;
        std::string_view before = at(k - 1), after = at(k);
        bool ok = false;
        if (IsBlank(after)) {
            std::size_t next = b;
            while (next < s.size() && IsBlank(s.substr(next, 1)))
                ++next;
            ok = !IsBlank(before) && !Opens(before) &&
                 (next == s.size() || !Closes(s.substr(next, CharLength(s, next))));
        } else if (IsBlank(before))
            ok = false; // the blank itself was the place
        else if (before == "/" || before == "-")
            ok = k >= 2 && !IsBlank(at(k - 2)) && !Closes(after);
        else if (before.size() == 2 || after.size() == 2)
            ok = !Closes(after) && !Opens(before);
        if (ok) {
            best = b;
            resume = b;
        }
    }
    if (best > 0) {
        while (resume < s.size() && IsBlank(s.substr(resume, 1)))
            ++resume;
        return {best, resume};
    }
    // No place between words: the last character boundary within the budget, moved back past brackets
    // that would otherwise be parted from their neighbours.
    std::size_t k = starts.size() - 1;
    while (k > 0 && starts[k - 1] > lead && (Closes(at(k)) || Opens(at(k - 1))))
        --k;
    if (starts[k] <= lead) // nothing fits after the lead: one character, so that the line gets shorter
        k = std::find_if(starts.begin(), starts.end(), [&](std::size_t b) { return b > lead; }) -
            starts.begin();
    if (k >= starts.size())
        return {s.size(), s.size()};
    return {starts[k], starts[k]};
}

// Bytes of the line's lead (its leading blanks, and a circled number with the blank after it) and the
// indentation of its continuations.
std::pair<std::size_t, std::size_t> LeadAndIndent(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s.substr(i, 1)))
        ++i;
    std::size_t indent = i;
    if (i < s.size() && IsCircledNumber(s.substr(i, CharLength(s, i)))) {
        i += 2;
        while (i < s.size() && IsBlank(s.substr(i, 1)))
            ++i;
        indent = std::max(indent, kExplanationIndent);
    }
    return {i, indent};
}

} // namespace

std::vector<std::string> BreakPopupLine(std::string_view gbk, std::size_t budget) {
    if (gbk.size() <= budget)
        return {std::string(gbk)};
    auto [lead, indentBytes] = LeadAndIndent(gbk);
    // A lead as wide as the budget would leave no room for text.
    lead = std::min(lead, budget / 2);
    const std::string indent(std::min(indentBytes, budget / 2), ' ');
    std::vector<std::string> lines;
    std::string line(gbk);
    while (line.size() > budget) {
        Break b = FindBreak(line, budget, lead);
        std::string_view kept = std::string_view(line).substr(0, b.end);
        while (!kept.empty() && IsBlank(kept.substr(kept.size() - 1)))
            kept.remove_suffix(1);
        lines.emplace_back(kept);
        std::string rest = line.substr(b.resume);
        if (rest.empty())
            return lines;
        line = indent + rest;
        lead = indent.size();
    }
    lines.push_back(line);
    return lines;
}

std::vector<std::string> ComposePopupLines(const std::string &word, bool found,
                                           const std::vector<std::string> &rows) {
    static const std::string open = text::GbkFromUtf8("【 "), close = text::GbkFromUtf8(" 】");
    static const std::string notFound = text::GbkFromUtf8(" 对不起，没有找到相关解释。");
    static const std::string separator(38, '-');
    std::vector<std::string> lines{open + word + close};
    if (!found)
        lines.push_back(notFound);
    for (std::size_t r = 0; r < rows.size() && r < 18; ++r) {
        const std::string &t = rows[r];
        if (t.empty())
            continue;
        if (r % 2 == 0) {
            if (r >= 2)
                lines.push_back(separator);
            // ① … ⑨ are A2 D9 … A2 E1 in GBK.
            std::string circled = {'\xA2', static_cast<char>(0xD9 + r / 2)};
            lines.push_back(" " + circled + " " + t);
        } else {
            lines.push_back("      " + t);
        }
    }
    return lines;
}

std::string CapturedWord(const std::string &capturedText) {
    return capturedText.substr(0, capturedText.find(' '));
}

} // namespace lexora::lookup
