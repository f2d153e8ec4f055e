/*
 * Checks sizes the splitter may take and builds the main window's rounded region as one span per
 * row.
 */
#include "geometry/WindowGeometry.h"

#include <algorithm>
#include <cmath>

namespace lexora::geometry {

// Both bounds are exclusive, so only 121 to 249 pass.
bool SplitterAccepts(int newSize) {
    return newSize > 120 && newSize < 250;
}

std::vector<Span> RoundRectSpans(int width, int height, int ellipseWidth, int ellipseHeight) {
    std::vector<Span> spans;
    if (width <= 0 || height <= 0)
        return spans;
    // Each radius is clamped so that a corner is never wider or taller than the rectangle.
    const double rx = std::min(ellipseWidth, width) / 2.0;
    const double ry = std::min(ellipseHeight, height) / 2.0;
    spans.reserve(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Distance of the row's centre from the nearer horizontal edge's corner centre.
        double cy = y + 0.5;
        double dy = 0;
        if (cy < ry)
            dy = ry - cy;
        else if (cy > height - ry)
            dy = cy - (height - ry);
        int inset = 0;
        if (dy > 0 && ry > 0) {
            // This follows the ellipse x = rx·√(1 − dy²/ry²). For example, with rx = ry = 5, row 0
            // has dy = 4.5, t = 0.19 and an inset of 3.
            double t = std::max(0.0, 1.0 - (dy * dy) / (ry * ry));
            inset = static_cast<int>(std::lround(rx - rx * std::sqrt(t)));
        }
        // A row whose insets meet or cross is left out, so very narrow shapes can lose rows.
        if (width - 2 * inset > 0)
            spans.push_back({y, inset, width - inset});
    }
    return spans;
}

} // namespace lexora::geometry
