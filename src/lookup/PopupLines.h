#pragma once
// The lines the floating window shows for a captured word, composed from the rows of the explanation
// list by position. GBK.

#include <string>
#include <vector>

namespace lexora::lookup {

// The heading "【 word 】", then " 对不起，没有找到相关解释。" when nothing was found, then rows 0 to 17:
// even rows numbered " ① " … " ⑨ " (from row 2 on after a line of 38 hyphens), odd rows indented by six
// spaces; empty rows are skipped. rows holds the texts of the rows that exist.
std::vector<std::string> ComposePopupLines(const std::string &word, bool found, const std::vector<std::string> &rows);

// The word of a captured text: everything before its first space (code 32).
std::string CapturedWord(const std::string &capturedText);

} // namespace lexora::lookup
