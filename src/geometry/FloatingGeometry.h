#pragma once
// Sizes and places of the floating explanation window.

#include <string>
#include <string_view>
#include <vector>

namespace lexora::geometry {

inline constexpr int kFloatingLineHeight = 16;
inline constexpr int kFloatingListTop = 16;
inline constexpr std::size_t kFloatingLineBytes = 50;

struct FloatingSizes {
    int listWidth, listHeight, windowWidth, windowHeight;
    bool operator==(const FloatingSizes &) const = default;
};

// The list box and the window for lines of the given pixel widths (at least 100 wide).
FloatingSizes FitFloatingWindow(const std::vector<int> &lineWidths);

struct Point {
    int x, y;
    bool operator==(const Point &) const = default;
};

// Moves a window of the given size back inside a screen of cx × cy (leaving 3 pixels at the right and 30
// at the bottom), never past the top-left corner.
Point KeepFloatingInside(Point topLeft, int width, int height, int cx, int cy);

// Where a window that is shown from hidden goes: beside the pointer, or against the screen's right and
// bottom edges (above the taskbar) when it would not fit.
Point PlaceFloatingAtPointer(Point pointer, int width, int height, int cx, int cy, int taskbarHeight);

// Whether a pointer report at (x, y) hides a visible, unpinned window at (left, top, width, height):
// outside 10 pixels left and right, 20 above, and 10 below (plus the taskbar's height while the pointer
// is at or below the taskbar's top).
bool PointerLeavesFloating(Point report, int left, int top, int width, int height, int cursorY, int taskbarTop,
                           int taskbarHeight);

// Whether (x, y) lies within a window's rectangle, edges included on all four sides.
bool WithinWindow(Point p, int left, int top, int width, int height);

// A line of more than 50 bytes becomes two: at most 50 bytes, cut back to a character boundary so that
// no Chinese character is split, then the rest however long.
std::vector<std::string> SplitFloatingLine(std::string_view gbk);

} // namespace lexora::geometry
