/*
 * Lays out the flat hint. HintQuadrant classifies the pointer, HintSize and HintGap feed HintRect,
 * which opens the hint on the pointer's side towards the screen's middle. LayoutHint then splits
 * the hint's client area into an arrow strip on the pointer's side and a text area, and it mirrors
 * one fixed offset table to draw the arrow for every quadrant.
 */
#include "geometry/HintGeometry.h"

namespace lexora::geometry {
namespace {

// Takes exclusive right and bottom edges and turns them into a width and a height.
Rect FromEdges(int l, int t, int r, int b) {
    return {l, t, r - l, b - t};
}

// The arrow's offsets as drawn for quadrant 1; LayoutHint flips their signs through sx and sy for
// the other quadrants.
constexpr std::array<std::pair<int, int>, 18> kArrow = {{{0, 0},
                                                         {0, 6},
                                                         {1, 6},
                                                         {1, 0},
                                                         {6, 0},
                                                         {6, 1},
                                                         {2, 1},
                                                         {2, 4},
                                                         {5, 7},
                                                         {6, 7},
                                                         {3, 4},
                                                         {3, 3},
                                                         {6, 6},
                                                         {7, 6},
                                                         {3, 2},
                                                         {4, 2},
                                                         {7, 5},
                                                         {7, 6}}};

} // namespace

int HintQuadrant(int px, int py, int w, int h) {
    const int hw = w / 2, hh = h / 2;
    // The test is half-open, so a pointer on a middle line counts as right or lower. For example,
    // on 1920×1080, (960, 100) gives 0. Any point not in the first three tests, including
    // off-screen ones, gives 2.
    auto in = [&](int l, int t, int r, int b) { return px >= l && px < r && py >= t && py < b; };
    if (in(0, 0, hw, hh))
        return 1;
    if (in(hw, 0, w, hh))
        return 0;
    if (in(0, hh, hw, h))
        return 3;
    return 2;
}

int HintGap(int quadrant) {
    return quadrant == 1 ? 12 : 5;
}

Size HintSize(int textWidth, int textHeight) {
    return {textWidth + 22, textHeight + 6};
}

// For example, quadrant 1, a pointer at (100, 100), a size of 80×20 and a gap of 12 give left 112,
// top 112, 80×20. Quadrants 0 and 2 put the right edge at px − d, and quadrants 3 and 2 put the
// bottom at py − d.
Rect HintRect(int px, int py, Size s, int quadrant) {
    const int d = HintGap(quadrant);
    switch (quadrant) {
    case 1:
        return FromEdges(px + d, py + d, px + s.width + d, py + s.height + d);
    case 0:
        return FromEdges(px - s.width - d, py + d, px - d, py + s.height + d);
    case 3:
        return FromEdges(px + d, py - s.height - d, px + s.width + d, py - d);
    default:
        return FromEdges(px - s.width - d, py - s.height - d, px - d, py - d);
    }
}

HintLayout LayoutHint(Size size, int quadrant) {
    const int L = 0, T = 0, R = size.width, B = size.height;
    HintLayout h{};
    // In quadrants 1 and 3 the hint opens to the pointer's right, so the strip, 14 pixels inside a
    // 1-pixel frame, sits on the left.
    const bool stripLeft = quadrant == 1 || quadrant == 3;
    if (stripLeft) {
        h.strip = FromEdges(L + 1, T + 1, L + 15, B - 1);
        h.textArea = FromEdges(L + 15, T + 1, R - 1, B - 1);
    } else {
        h.strip = FromEdges(R - 15, T + 1, R - 1, B - 1);
        h.textArea = FromEdges(L + 1, T + 1, R - 15, B - 1);
    }
    const Rect &s = h.strip;
    int sx = 1, sy = 1;
    // The anchor lies 2 pixels in from the strip's corner nearest the pointer. Right() and
    // Bottom() are exclusive, hence the −3. A sign of −1 turns the offsets back into the strip.
    switch (quadrant) {
    case 1:
        h.anchorX = s.left + 2, h.anchorY = s.top + 2;
        break;
    case 0:
        h.anchorX = s.Right() - 3, h.anchorY = s.top + 2, sx = -1;
        break;
    case 3:
        h.anchorX = s.left + 2, h.anchorY = s.Bottom() - 3, sy = -1;
        break;
    default:
        h.anchorX = s.Right() - 3, h.anchorY = s.Bottom() - 3, sx = -1, sy = -1;
        break;
    }
    for (std::size_t i = 0; i < kArrow.size(); ++i)
        h.arrow[i] = {h.anchorX + sx * kArrow[i].first, h.anchorY + sy * kArrow[i].second};
    h.textRect =
        FromEdges(h.textArea.left + 3, h.textArea.top + 1, h.textArea.Right() - 3, h.textArea.Bottom() - 1);
    return h;
}

} // namespace lexora::geometry
