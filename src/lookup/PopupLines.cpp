#include "lookup/PopupLines.h"

#include "text/GbkText.h"

namespace lexora::lookup {

std::vector<std::string> ComposePopupLines(const std::string &word, bool found, const std::vector<std::string> &rows) {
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

std::string CapturedWord(const std::string &capturedText) { return capturedText.substr(0, capturedText.find(' ')); }

} // namespace lexora::lookup
