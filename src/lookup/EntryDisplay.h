#pragma once
// How one dictionary record is shown: the rows of the explanation list (text and badge picture), the
// window height for it, the caption, and the width of the list's text column. All texts are GBK.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lexora::lookup {

struct ExplanationRow {
    std::string text;
    int picture = 0; // 1 to 9 on a sense's full-name row, 0 on an explanation row
    bool operator==(const ExplanationRow &) const = default;
};

// Reads a stored (enciphered) column of the record by name; "" when empty or null.
using ColumnReader = std::function<std::string(const std::string &column)>;
using RowSink = std::function<void(const ExplanationRow &)>;

// Adds the rows of the record one by one to the sink, deciphering each non-empty column, and returns
// the extra-sense mark E (the last sense from 2 on with a full name, minus one; 0 when none). An error
// (a value that does not decipher) propagates at once: the rows added before it stay added.
int BuildExplanationRows(const ColumnReader &read, const RowSink &add);

// The window height for an entry: the full height in fuzzy mode (callers pass true also while the
// result list shows, which needs it), else 60 × E + 110 when that is below 283, else the full height.
int EntryWindowHeight(bool fuzzy, int extraSenses, int fullHeight);

// "Lexora——查找完毕，共有记录 N 条" while the result list shows, else "Lexora——查找完毕".
std::string ResultCaption(bool resultListVisible, int records);
// "Lexora——按释义查找完毕，共有记录 N 条": the records were found by their meaning.
std::string MeaningResultCaption(int records);

// Status captions of the search.
std::string EmptyInputCaption(); // "Lexora——请输入查找的缩略词"
std::string NotFoundCaption();   // "Lexora——对不起，没有找到相关解释"

// Fitting a column of a list to its longest text: rows are [caption, sub-item 1, sub-item 2, …].
struct ColumnFit {
    enum class Result { Width, NegativeIndex, PastSubItems } result = Result::Width;
    int width = 0;
    std::string message; // GBK, for the two refusals
};
ColumnFit FitColumnWidth(const std::vector<std::vector<std::string>> &rows, int columnIndex,
                         int smallImageWidth);

} // namespace lexora::lookup
