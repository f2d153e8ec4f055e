#pragma once
// The flat hint: its size from the measured text, the screen quadrant of the pointer, where the hint
// opens (away from the pointer, towards the middle of the screen), and how it is drawn.

#include "geometry/TitleBarLayout.h"

#include <array>

namespace lexora::geometry {

// Quadrant codes: 1 top left, 0 top right, 3 bottom left, 2 bottom right (and anything off the screen).
int HintQuadrant(int px, int py, int screenWidth, int screenHeight);

// The gap between the pointer and the hint: 12 for quadrant 1, 5 for the others.
int HintGap(int quadrant);

// The hint's size: the measured text's width plus 22 and its height plus 6.
Size HintSize(int textWidth, int textHeight);

// The hint's rectangle on the screen for the pointer, its size and its quadrant.
Rect HintRect(int px, int py, Size size, int quadrant);

struct HintLayout {
    Rect strip;    // the 14-pixel arrow strip on the pointer's side
    Rect textArea; // inside the frame, beside the strip
    int anchorX, anchorY;
    std::array<std::pair<int, int>, 18> arrow; // the polyline, in client coordinates
    Rect textRect; // where the text is drawn: the text area less 3 left and right, 1 top and bottom
};

HintLayout LayoutHint(Size size, int quadrant);

} // namespace lexora::geometry
