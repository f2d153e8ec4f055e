/*
 * Sizes the floating window from the pixel widths of its lines and places it beside the pointer
 * inside the work area. PlaceFloating picks a side and then hands its choice to
 * KeepFloatingInside, the same clamp that a dragged window gets.
 */
#include "geometry/FloatingGeometry.h"

#include <algorithm>

namespace lexora::geometry {

FloatingSizes FitFloatingWindow(const std::vector<int> &lineWidths) {
    int w = 0;
    for (int lw : lineWidths)
        w = std::max(w, lw);
    // The list is never narrower than 100 pixels. For example, widths {60, 80} give a listWidth of
    // 104 and a windowWidth of 129, and two lines give a listHeight of 35 and a windowHeight of
    // 56.
    w = std::max(w, 100);
    FloatingSizes s{};
    s.listWidth = w + 4;
    s.listHeight = static_cast<int>(lineWidths.size()) * kFloatingLineHeight + 3;
    s.windowWidth = s.listWidth + 25;
    s.windowHeight = s.listHeight + kFloatingListTop + 5;
    return s;
}

namespace {

// The start of a span of `size` pixels moved inside [lo, lo + room); the low end wins when it does not fit.
int Inside(int start, int size, int lo, int room) {
    // The max is applied last, so the low end wins. For example, start 900, size 200 and room 1000
    // from 0 give 800, while a size of 1200 gives 0.
    return std::max(lo, std::min(start, lo + room - size));
}

} // namespace

Point PlaceFloating(Point pointer, Size window, Rect area) {
    int x = pointer.x + 10;
    if (x + window.width > area.Right())
        x = pointer.x - 10 - window.width;
    int y = pointer.y + 20;
    if (y + window.height > area.Bottom())
        y = pointer.y - 10 - window.height;
    return KeepFloatingInside({x, y}, window, area);
}

Point KeepFloatingInside(Point p, Size window, Rect area) {
    return {Inside(p.x, window.width, area.left, area.width),
            Inside(p.y, window.height, area.top, area.height)};
}

bool PointerLeavesFloating(Point r, int left, int top, int width, int height, int cursorY, int taskbarTop,
                           int taskbarHeight) {
    // While the pointer is at or below the taskbar's top, the lower margin grows by the taskbar's
    // height.
    int lowerMargin = 10 + (cursorY >= taskbarTop ? taskbarHeight : 0);
    return r.x < left - 10 || r.x > left + width + 10 || r.y < top - 20 || r.y > top + height + lowerMargin;
}

bool WithinWindow(Point p, int left, int top, int width, int height) {
    return p.x >= left && p.x <= left + width && p.y >= top && p.y <= top + height;
}

} // namespace lexora::geometry
