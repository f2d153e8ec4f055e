#include "geometry/FloatingGeometry.h"

#include "text/GbkText.h"

#include <algorithm>

namespace lexora::geometry {

FloatingSizes FitFloatingWindow(const std::vector<int> &lineWidths) {
    int w = 0;
    for (int lw : lineWidths)
        w = std::max(w, lw);
    w = std::max(w, 100);
    FloatingSizes s{};
    s.listWidth = w + 4;
    s.listHeight = static_cast<int>(lineWidths.size()) * kFloatingLineHeight + 3;
    s.windowWidth = s.listWidth + 25;
    s.windowHeight = s.listHeight + kFloatingListTop + 5;
    return s;
}

Point KeepFloatingInside(Point p, int width, int height, int cx, int cy) {
    if (p.x + width + 3 >= cx)
        p.x = cx - width - 3;
    if (p.y + height + 30 >= cy)
        p.y = cy - height - 30;
    p.x = std::max(p.x, 0);
    p.y = std::max(p.y, 0);
    return p;
}

Point PlaceFloatingAtPointer(Point pointer, int width, int height, int cx, int cy, int taskbarHeight) {
    Point p{};
    p.x = pointer.x + width + 10 < cx ? pointer.x + 10 : cx - width - 5;
    p.y = pointer.y + height + 20 < cy ? pointer.y + 20 : cy - height - 5 - taskbarHeight;
    return p;
}

bool PointerLeavesFloating(Point r, int left, int top, int width, int height, int cursorY, int taskbarTop,
                           int taskbarHeight) {
    int lowerMargin = 10 + (cursorY >= taskbarTop ? taskbarHeight : 0);
    return r.x < left - 10 || r.x > left + width + 10 || r.y < top - 20 || r.y > top + height + lowerMargin;
}

bool WithinWindow(Point p, int left, int top, int width, int height) {
    return p.x >= left && p.x <= left + width && p.y >= top && p.y <= top + height;
}

std::vector<std::string> SplitFloatingLine(std::string_view gbk) {
    if (gbk.size() <= kFloatingLineBytes)
        return {std::string(gbk)};
    std::size_t cut = text::GbkPrefixLength(gbk, kFloatingLineBytes);
    return {std::string(gbk.substr(0, cut)), std::string(gbk.substr(cut))};
}

} // namespace lexora::geometry
