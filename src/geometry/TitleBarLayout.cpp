#include "geometry/TitleBarLayout.h"

namespace lexora::geometry {

std::array<Rect, 3> TitleBarButtonRects(int barWidth, const std::array<Size, 3> &pictureSizes) {
    std::array<Rect, 3> rects{};
    int right = barWidth - kTitleBarRightInset; // exclusive right edge of the next button to place
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Size &s = pictureSizes[i];
        rects[i] = Rect{right - s.width, kTitleBarButtonTop, s.width, s.height};
        right = rects[i].left - 1;
    }
    return rects;
}

} // namespace lexora::geometry
