#pragma once
// Sizes of the main window and the shape of its rounded region.

#include <vector>

namespace lexora::geometry {

inline constexpr int kMainWidth = 523;
inline constexpr int kMainMinWidth = 300;
inline constexpr int kMainDesignHeight = 490;
inline constexpr int kCollapsedHeight = 48;   // the title bar
inline constexpr int kResultAreaHeight = 265; // Panel1
inline constexpr int kBottomStripHeight = 4;  // Panel4
inline constexpr int kExpandedHeight = kCollapsedHeight + kResultAreaHeight + kBottomStripHeight; // 317

// The splitter refuses a left pane of 120 pixels or less and of 250 or more.
bool SplitterAccepts(int newSize);

// One horizontal run of a region: pixels left <= x < right on row y.
struct Span {
    int y, left, right;
    bool operator==(const Span &) const = default;
};

// The rows of a rectangle (0, 0, width, height) whose corners are rounded with ellipses of
// ellipseWidth × ellipseHeight, as a window region of that shape covers them.
std::vector<Span> RoundRectSpans(int width, int height, int ellipseWidth, int ellipseHeight);

} // namespace lexora::geometry
