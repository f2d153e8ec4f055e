/*
 * Builds what the strip shows for one record. BuildExplanationRows reads enciphered columns
 * through the caller's reader, deciphers them and passes rows to a sink one at a time. Its
 * extra-sense count feeds EntryWindowHeight. The caption functions return fixed GBK texts, with a
 * record count where one applies, and FitColumnWidth sizes a list column from its longest text in
 * bytes. Every fixed text goes through Gbk, a per-thread cache that converts each literal from
 * UTF-8 once.
 */
#include "lookup/EntryDisplay.h"

#include "store/DictSource.h"
#include "store/FieldCipher.h"
#include "text/GbkText.h"

#include <algorithm>
#include <deque>

namespace lexora::lookup {
namespace {

const std::string &Gbk(const char *utf8) {
    // The few fixed texts are converted once.
    static thread_local std::deque<std::pair<const char *, std::string>> cache; // references stay valid
    for (const auto &[key, value] : cache)
        if (key == utf8)
            return value;
    cache.emplace_back(utf8, text::GbkFromUtf8(utf8));
    return cache.back().second;
}

std::string Decipher(const std::string &stored) {
    return store::DecipherField(stored, store::kDictionaryKey);
}

} // namespace

int BuildExplanationRows(const ColumnReader &read, const RowSink &add) {
    int extra = 0;
    // Sense 1: both rows always, with placeholders for what is missing.
    std::string full = read(store::FullNameColumn(1));
    add({full.empty() ? Gbk("<未找到该英文全称>") : Decipher(full), 1});
    std::string zw = read(store::ExplanationColumn(1));
    std::string text = zw.empty() ? Gbk("<未找到该中文解释>") : Decipher(zw);
    std::string lb = read(store::FieldColumn(1));
    // The field goes in full-width brackets on the same row, right after the explanation; a
    // missing field adds its placeholder there instead.
    text += lb.empty() ? Gbk("<未找到该应用类别>") : Gbk("（") + Decipher(lb) + Gbk("）");
    add({text, 0});
    // Senses 2 to 9: a full-name row only for a name that is not blank; the explanation row always.
    for (int n = 2; n <= store::kSenseCount; ++n) {
        std::string stored = read(store::FullNameColumn(n));
        std::string name = stored.empty() ? std::string() : Decipher(stored);
        if (!text::TrimControl(name).empty()) {
            add({name, n});
            // Ends as the highest sense that has a name: names in senses 2 and 4 only give 3,
            // whatever lies between.
            extra = n - 1;
        }
        std::string z = read(store::ExplanationColumn(n));
        // An empty column gives an empty row here, not a placeholder, so every sense still adds
        // its explanation row.
        std::string row = z.empty() ? std::string() : Decipher(z);
        std::string l = read(store::FieldColumn(n));
        if (!l.empty())
            row += Gbk("（") + Decipher(l) + Gbk("）");
        add({row, 0});
    }
    return extra;
}

int EntryWindowHeight(bool fuzzy, int extraSenses, int fullHeight) {
    if (fuzzy)
        return fullHeight;
    // E = 2 gives 230, which is kept; E = 3 gives 290, which is not below 283, so the full height
    // is used.
    int h = 60 * extraSenses + 110;
    return h < 283 ? h : fullHeight;
}

std::string ResultCaption(bool resultListVisible, int records) {
    if (resultListVisible)
        return Gbk("Lexora——查找完毕，共有记录 ") + std::to_string(records) + Gbk(" 条");
    return Gbk("Lexora——查找完毕");
}

std::string MeaningResultCaption(int records) {
    return Gbk("Lexora——按释义查找完毕，共有记录 ") + std::to_string(records) + Gbk(" 条");
}

std::string EmptyInputCaption() {
    return Gbk("Lexora——请输入查找的缩略词");
}
std::string NotFoundCaption() {
    return Gbk("Lexora——对不起，没有找到相关解释");
}

ColumnFit FitColumnWidth(const std::vector<std::vector<std::string>> &rows, int columnIndex,
                         int smallImageWidth) {
    ColumnFit fit;
    if (columnIndex < 0) {
        fit.result = ColumnFit::Result::NegativeIndex;
        fit.message = Gbk("输入的列号小于0。");
        return fit;
    }
    std::size_t longest = 0;
    if (columnIndex > 0) {
        std::size_t subItem = static_cast<std::size_t>(columnIndex - 1);
        std::size_t most = 0;
        for (const auto &row : rows)
            most = std::max(most, row.empty() ? 0 : row.size() - 1);
        if (subItem > most) {
            fit.result = ColumnFit::Result::PastSubItems;
            fit.message = Gbk("输入的列号:转化为子项号后大于最大子项数。");
            return fit;
        }
        for (const auto &row : rows)
            if (subItem + 1 < row.size())
                longest = std::max(longest, row[subItem + 1].size());
    } else {
        for (const auto &row : rows)
            if (!row.empty())
                longest = std::max(longest, row[0].size());
    }
    // Widths count bytes, so a GBK double-byte character weighs twice as much as an ASCII one: 10
    // bytes and smallImageWidth 16 give 9 × 10 + 16 = 106.
    fit.width = 9 * static_cast<int>(longest) + smallImageWidth;
    return fit;
}

} // namespace lexora::lookup
