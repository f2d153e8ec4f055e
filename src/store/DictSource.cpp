#include "store/DictSource.h"

#include "store/DictConnection.h"
#include "store/FieldCipher.h"
#include "text/GbkText.h"
#include "text/Utf8.h"

namespace lexora::store {
namespace {

std::vector<std::string> SplitTabs(const std::string &line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return cells;
}

std::size_t Utf8Chars(const std::string &s) {
    return text::DecodeUtf8Substituting(s).size();
}

} // namespace

std::string FullNameColumn(int sense) {
    return "qc" + std::to_string(sense);
}
std::string ExplanationColumn(int sense) {
    return "zw" + std::to_string(sense);
}
std::string FieldColumn(int sense) {
    return "lb" + std::to_string(sense);
}

std::vector<std::string> DictionaryColumns() {
    std::vector<std::string> columns{"slc"};
    for (int n = 1; n <= kSenseCount; ++n)
        columns.push_back(FullNameColumn(n));
    for (int n = 1; n <= kSenseCount; ++n)
        columns.push_back(ExplanationColumn(n));
    for (int n = 1; n <= kSenseCount; ++n)
        columns.push_back(FieldColumn(n));
    return columns;
}

std::vector<SourceEntry> ParseSource(std::istream &in) {
    std::vector<SourceEntry> entries;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        if (text::TrimControl(line).empty() && line.find('\t') == std::string::npos)
            continue;
        std::vector<std::string> cells = SplitTabs(line);
        if (cells.size() > kMaxSourceCells)
            throw SourceError(number, std::to_string(cells.size()) + " cells; an entry has at most " +
                                          std::to_string(kMaxSourceCells) +
                                          " (the abbreviation and nine senses)");
        for (std::size_t i = 0; i < cells.size(); ++i) {
            for (char c : cells[i])
                if (static_cast<unsigned char>(c) < 32 || c == 0x7F)
                    throw SourceError(number, "cell " + std::to_string(i + 1) + " holds a control character");
            if (!text::IsGbkRepresentable(cells[i]))
                throw SourceError(number, "cell " + std::to_string(i + 1) +
                                              " holds text that GBK cannot hold: " + cells[i]);
        }
        SourceEntry entry;
        entry.line = number;
        entry.slc = cells[0];
        if (text::TrimControl(entry.slc).empty())
            throw SourceError(number, "the abbreviation is empty");
        if (Utf8Chars(entry.slc) > kMaxAbbreviationChars)
            throw SourceError(number, "the abbreviation is longer than 255 characters");
        for (std::size_t i = 1; i < cells.size(); ++i)
            entry.senses[(i - 1) / 3][(i - 1) % 3] = cells[i];
        entries.push_back(std::move(entry));
    }
    if (in.bad())
        throw SourceError(number, "the source cannot be read");
    return entries;
}

std::string FormatSourceLine(const std::vector<std::string> &cells) {
    std::size_t last = cells.size();
    while (last > 1 && cells[last - 1].empty())
        --last;
    std::string line;
    for (std::size_t i = 0; i < last; ++i) {
        if (i)
            line += '\t';
        line += cells[i];
    }
    return line;
}

jet4::TableSpec BuildDictionaryTable(const std::vector<SourceEntry> &entries) {
    jet4::TableSpec table;
    table.name = std::string(kDictionaryTable);
    for (const auto &name : DictionaryColumns())
        table.columns.push_back({name, name == "slc" ? jet4::ColumnKind::Text : jet4::ColumnKind::Memo});
    table.rows.reserve(entries.size());
    for (const auto &entry : entries) {
        std::vector<jet4::Cell> row(table.columns.size());
        row[0] = entry.slc;
        for (int part = 0; part < 3; ++part)
            for (int n = 0; n < kSenseCount; ++n) {
                const std::string &plain =
                    entry.senses[static_cast<std::size_t>(n)][static_cast<std::size_t>(part)];
                if (!plain.empty())
                    row[static_cast<std::size_t>(1 + part * kSenseCount + n)] =
                        EncipherField(text::GbkFromUtf8(plain), kDictionaryKey);
            }
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace lexora::store
