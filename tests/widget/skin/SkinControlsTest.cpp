// The navigator and the buttons.
#include "skin/SkinButton.h"
#include "skin/SkinNavigator.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>

#include <array>
#include <ostream>
#include <string>
#include <vector>

using lexora::skin::SkinNavigator;

namespace {

struct NavState {
    std::string name;
    bool active, atBeginning, atEnd;
    // The order matches nav.button(i): 0 is first, 1 prior, 2 next, 3 last.
    std::array<bool, 4> enabled; // first, prior, next, last
};

// GoogleTest prints a failing case by its name rather than by its bytes.
void PrintTo(const NavState &c, std::ostream *os) {
    *os << c.name;
}

class NavigatorStates : public testing::TestWithParam<NavState> {};

TEST_P(NavigatorStates, EnablesTheMovesThatCanBeMade) {
    const NavState &c = GetParam();
    SkinNavigator nav;
    // From the opposite state, so that every button has to change.
    nav.updateState(true, false, false);
    nav.updateState(c.active, c.atBeginning, c.atEnd);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(nav.button(i)->isEnabled(), c.enabled[static_cast<std::size_t>(i)]) << "button " << i;
}

// The cases spell out the rule. Nothing is enabled when the navigator is inactive or holds one
// record. First and prior are enabled only away from the beginning, and next and last only away
// from the end. For example, AtFirst (active, at the beginning, not at the end) gives {false,
// false, true, true}.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavigatorStates,
    testing::Values(NavState{"Inactive", false, false, false, {false, false, false, false}},
                    NavState{"InactiveEmpty", false, true, true, {false, false, false, false}},
                    NavState{"OnlyRecord", true, true, true, {false, false, false, false}},
                    NavState{"AtFirst", true, true, false, {false, false, true, true}},
                    NavState{"InTheMiddle", true, false, false, {true, true, true, true}},
                    NavState{"AtLast", true, false, true, {true, true, false, false}}),
    [](const testing::TestParamInfo<NavState> &p) { return p.param.name; });

TEST(SkinNavigator, StartsDisabledAndFillsItsWidthIn25Pixels) {
    SkinNavigator nav;
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(nav.button(i)->isEnabled());
    // Indexes outside 0..3 give a null pointer rather than a button.
    EXPECT_EQ(nav.button(4), nullptr);
    EXPECT_EQ(nav.button(-1), nullptr);
    nav.resize(155, 25);
    nav.show();
    EXPECT_EQ(nav.height(), 25);
    int x = 0;
    for (int i = 0; i < 4; ++i) {
        const QRect g = nav.button(i)->geometry();
        EXPECT_EQ(g.left(), x) << i;
        EXPECT_EQ(g.height(), 25) << i;
        // 155 / 4 is 38 in integer division. The widths may differ by one so that they add up to
        // exactly 155, which the check of x after the loop confirms.
        EXPECT_NEAR(g.width(), 155 / 4, 1) << i;
        EXPECT_FALSE(nav.button(i)->icon().isNull()) << i;
        // Each button must start at the pixel after the previous one ends, with no gap and no
        // overlap.
        x = g.right() + 1;
    }
    EXPECT_EQ(x, 155);
}

TEST(SkinNavigator, ClicksReportTheirIndexOnlyWhenEnabled) {
    SkinNavigator nav;
    std::vector<int> clicked;
    QObject::connect(&nav, &SkinNavigator::buttonClicked, [&](int i) { clicked.push_back(i); });
    // The buttons start disabled, so these clicks must emit no buttonClicked.
    for (int i = 0; i < 4; ++i)
        nav.button(i)->click(); // all disabled
    // Active and in the middle enables all four buttons.
    nav.updateState(true, false, false);
    // The order is shuffled so the test shows that each signal carries the button's own index, not
    // a running count.
    for (int i : {3, 0, 2, 1})
        nav.button(i)->click();
    EXPECT_EQ(clicked, (std::vector<int>{3, 0, 2, 1}));
}

TEST(SkinImageButton, IsA24PixelPictureButton) {
    lexora::skin::SkinImageButton b("menu3");
    EXPECT_EQ(b.size(), QSize(24, 24));
    EXPECT_EQ(b.iconSize(), QSize(16, 16));
    ASSERT_FALSE(b.icon().isNull());
    // A button whose picture is missing is still a button, just without a picture.
    lexora::skin::SkinImageButton missing("no-such-picture");
    EXPECT_TRUE(missing.icon().isNull());
    EXPECT_EQ(missing.size(), QSize(24, 24));
}

TEST(SkinButton, ClickLeavesTheFocusWhereItWas) {
    lexora::skin::SkinButton b("查找");
    EXPECT_EQ(b.text(), "查找");
    // With tab focus only, a mouse click does not take the focus.
    EXPECT_EQ(b.focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(b.isFlat());
}

} // namespace
