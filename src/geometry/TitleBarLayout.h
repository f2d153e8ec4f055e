#pragma once
// Where the title bar's buttons sit: laid out from the right in index order (0 close, 1 hide, 2 help).

#include <array>

namespace lexora::geometry {

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    int Right() const { return left + width; }  // exclusive
    int Bottom() const { return top + height; } // exclusive
    bool Contains(int x, int y) const { return x >= left && x < Right() && y >= top && y < Bottom(); }
    bool operator==(const Rect &) const = default;
};

struct Size {
    int width = 0, height = 0;
};

inline constexpr int kTitleBarHeight = 48;
inline constexpr int kTitleBarLeftWidth = 57;
inline constexpr int kTitleBarRightWidth = 175;
inline constexpr int kTitleBarButtonTop = 14;
inline constexpr int kTitleBarRightInset = 28; // button 0 ends this far inside the bar's right edge

// Button 0's right edge (exclusive) lies kTitleBarRightInset inside the bar's right edge; each button is
// as wide as its picture; each next one ends one pixel left of the previous one's left edge.
std::array<Rect, 3> TitleBarButtonRects(int barWidth, const std::array<Size, 3> &pictureSizes);

} // namespace lexora::geometry
