#pragma once
// Sizes and places of the floating explanation window.

#include "geometry/TitleBarLayout.h"

#include <vector>

namespace lexora::geometry {

inline constexpr int kFloatingLineHeight = 16;
inline constexpr int kFloatingListTop = 16;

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

// Where the window goes for a pointer at `pointer`, in a work area that leaves out the desktop's panels.
// Beside the pointer, 10 pixels right and 20 below, when the window fits there. Where it does not fit
// at the right, its right edge goes 10 pixels left of the pointer; where it does not fit below, its bottom
// goes 10 pixels above the pointer's line. Whatever is chosen is then moved fully inside the work area
// (its top-left corner first, for a window larger than the area). So the window leaves the pointer and
// the word under it free whenever the work area has room for that on some side.
// The same rule serves the first showing and every later fit to new lines, so a window that keeps its
// anchor and its size never moves.
Point PlaceFloating(Point pointer, Size window, Rect workArea);

// A window the user has dragged keeps its place when it is fitted again, moved back inside the work
// area only as far as needed (its top-left corner first).
Point KeepFloatingInside(Point topLeft, Size window, Rect workArea);

// Whether a pointer report at (x, y) hides a visible, unpinned window at (left, top, width, height):
// outside 10 pixels left and right, 20 above, and 10 below (plus the taskbar's height while the pointer
// is at or below the taskbar's top).
bool PointerLeavesFloating(Point report, int left, int top, int width, int height, int cursorY,
                           int taskbarTop, int taskbarHeight);

// Whether (x, y) lies within a window's rectangle, edges included on all four sides.
bool WithinWindow(Point p, int left, int top, int width, int height);

} // namespace lexora::geometry
