// Where the title bar's buttons sit, as a plain function and as the bar reports them.
#include "geometry/TitleBarLayout.h"
#include "skin/SkinTitleBar.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace lexora::geometry {
// How GoogleTest shows a rectangle in a failure.
void PrintTo(const Rect &r, std::ostream *os) {
    *os << "(" << r.left << "," << r.top << " " << r.width << "x" << r.height << ")";
}
} // namespace lexora::geometry

using lexora::geometry::Rect;
using lexora::geometry::Size;
using lexora::geometry::TitleBarButtonRects;

namespace {

struct LayoutCase {
    std::string name;
    int barWidth;
    std::array<Size, 3> pictures;
    std::array<Rect, 3> expected; // close, hide, help
};

void PrintTo(const LayoutCase &c, std::ostream *os) {
    *os << c.name;
}

class TitleBarLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(TitleBarLayout, ButtonsFromTheRightWithOnePixelBetween) {
    const LayoutCase &c = GetParam();
    EXPECT_EQ(TitleBarButtonRects(c.barWidth, c.pictures), c.expected);
}

constexpr Size k19{19, 19};

INSTANTIATE_TEST_SUITE_P(Cases, TitleBarLayout,
                         testing::Values(
                             // 523 - 28 = 495 is the close button's exclusive right edge.
                             LayoutCase{"DesignWidth",
                                        523,
                                        {k19, k19, k19},
                                        {Rect{476, 14, 19, 19}, {456, 14, 19, 19}, {436, 14, 19, 19}}},
                             LayoutCase{"MinimumWidth",
                                        300,
                                        {k19, k19, k19},
                                        {Rect{253, 14, 19, 19}, {233, 14, 19, 19}, {213, 14, 19, 19}}},
                             // Each button is as wide and as high as its own picture.
                             LayoutCase{"MixedPictures",
                                        523,
                                        {Size{23, 21}, Size{19, 19}, Size{16, 12}},
                                        {Rect{472, 14, 23, 21}, {452, 14, 19, 19}, {435, 14, 16, 12}}}),
                         [](const testing::TestParamInfo<LayoutCase> &p) { return p.param.name; });

TEST(TitleBarLayoutRect, ContainsIsHalfOpen) {
    const Rect r{476, 14, 19, 19};
    EXPECT_TRUE(r.Contains(476, 14));
    EXPECT_TRUE(r.Contains(494, 32));
    EXPECT_FALSE(r.Contains(495, 20));
    EXPECT_FALSE(r.Contains(480, 33));
    EXPECT_FALSE(r.Contains(475, 20));
    EXPECT_FALSE(r.Contains(480, 13));
}

// The bar lays its buttons out with its own pictures (all 19 × 19) at its current width.
TEST(SkinTitleBarLayout, ButtonRectsFollowTheBarsWidth) {
    lexora::skin::SkinTitleBar bar;
    for (int width : {523, 300}) {
        bar.resize(width, 48);
        const auto expected = TitleBarButtonRects(width, {k19, k19, k19});
        for (int i = 0; i < 3; ++i) {
            const Rect &e = expected[static_cast<std::size_t>(i)];
            EXPECT_EQ(bar.buttonRect(i), QRect(e.left, e.top, e.width, e.height))
                << "width " << width << " button " << i;
        }
    }
    EXPECT_EQ(bar.height(), 48);
    EXPECT_TRUE(bar.buttonRect(3).isEmpty());
    EXPECT_TRUE(bar.buttonRect(-1).isEmpty());
}

} // namespace
