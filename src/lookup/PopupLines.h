#pragma once
// The lines the floating window shows for a captured word, composed from the rows of the explanation
// list by position. GBK.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lexora::lookup {

// The heading "【 word 】", then " 对不起，没有找到相关解释。" when nothing was found, then rows 0 to 17:
// even rows numbered " ① " … " ⑨ " (from row 2 on after a line of 38 hyphens), odd rows indented by six
// spaces; empty rows are skipped. rows holds the texts of the rows that exist.
std::vector<std::string> ComposePopupLines(const std::string &word, bool found,
                                           const std::vector<std::string> &rows);

inline constexpr std::size_t kPopupLineBytes = 50;

// One composed line as the lines the window shows, each at most `budget` bytes where the text allows.
// A longer line breaks at its last blank within the budget, or after a "/" or "-" inside a word, or
// between two characters where one is Chinese, whichever comes last; never before a closing bracket or
// punctuation mark nor after an opening bracket (full-width or ASCII). Where none of these is found,
// it breaks at the last character boundary, still keeping brackets with their neighbours when it can.
// Continuations are indented like the text of the line they continue: by its leading blanks, and under
// a circled number as far as the explanation lines beneath it (six blanks).
std::vector<std::string> BreakPopupLine(std::string_view gbk, std::size_t budget = kPopupLineBytes);

// The word of a captured text: everything before its first space (code 32).
std::string CapturedWord(const std::string &capturedText);

} // namespace lexora::lookup
