#include "geometry/FloatingGeometry.h"
#include "geometry/HintGeometry.h"
#include "geometry/WindowGeometry.h"
#include "lookup/PopupLines.h"
#include "text/GbkText.h"

#include <gtest/gtest.h>

using namespace lexora::geometry;
using lexora::lookup::CapturedWord;
using lexora::lookup::ComposePopupLines;
using lexora::text::GbkFromUtf8;
using lexora::text::Utf8FromGbk;

TEST(FloatingGeometry, SizesFromLineWidths) {
    EXPECT_EQ(FitFloatingWindow({180, 240, 90}), (FloatingSizes{244, 51, 269, 72}));
    EXPECT_EQ(FitFloatingWindow({60}), (FloatingSizes{104, 19, 129, 40}));
}

TEST(FloatingGeometry, PlacementAndKeepingInside) {
    // 1024 × 768 with a 30-pixel taskbar at the bottom.
    EXPECT_EQ(PlaceFloatingAtPointer({1000, 700}, 269, 72, 1024, 768, 30), (Point{750, 661}));
    EXPECT_EQ(PlaceFloatingAtPointer({200, 300}, 269, 72, 1024, 768, 30), (Point{210, 320}));
    EXPECT_EQ(KeepFloatingInside({900, 700}, 269, 72, 1024, 768), (Point{752, 666}));
    EXPECT_EQ(KeepFloatingInside({-50, -5}, 269, 72, 1024, 768), (Point{0, 0}));
    EXPECT_EQ(KeepFloatingInside({100, 100}, 269, 72, 1024, 768), (Point{100, 100}));
    // A window larger than the screen ends at the top-left corner.
    EXPECT_EQ(KeepFloatingInside({10, 10}, 2000, 900, 1024, 768), (Point{0, 0}));
}

TEST(FloatingGeometry, MarginBoxThatHides) {
    const int L = 300, T = 200, W = 269, H = 72;
    struct Case {
        Point p;
        int cursorY;
        bool hides;
    } cases[] = {
        {{L - 10, 230}, 230, false}, {{L - 11, 230}, 230, true},
        {{L + W + 10, 230}, 230, false}, {{L + W + 11, 230}, 230, true},
        {{400, T - 20}, T - 20, false}, {{400, T - 21}, T - 21, true},
        {{400, T + H + 10}, T + H + 10, false}, {{400, T + H + 11}, T + H + 11, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PointerLeavesFloating(c.p, L, T, W, H, c.cursorY, 738, 30), c.hides) << c.p.x << "," << c.p.y;
    // On the taskbar (at or below its top) the lower margin grows by its height.
    EXPECT_FALSE(PointerLeavesFloating({400, 700}, 300, 650, 269, 20, 740, 738, 30));
    EXPECT_TRUE(PointerLeavesFloating({400, 700}, 300, 650, 269, 20, 700, 738, 30));
    EXPECT_TRUE(WithinWindow({300, 200}, 300, 200, 10, 10));
    EXPECT_TRUE(WithinWindow({310, 210}, 300, 200, 10, 10));
    EXPECT_FALSE(WithinWindow({311, 210}, 300, 200, 10, 10));
}

TEST(FloatingGeometry, SplitKeepsChineseCharactersWhole) {
    EXPECT_EQ(SplitFloatingLine(std::string(50, 'a')).size(), 1u);
    auto two = SplitFloatingLine(std::string(51, 'a'));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].size(), 50u);
    EXPECT_EQ(two[1].size(), 1u);
    auto long120 = SplitFloatingLine(std::string(120, 'b'));
    EXPECT_EQ(long120[0].size(), 50u);
    EXPECT_EQ(long120[1].size(), 70u);
    // 49 ASCII bytes then a Chinese character: the cut moves back before it.
    std::string mixed = std::string(49, 'x') + GbkFromUtf8("中文");
    auto cut = SplitFloatingLine(mixed);
    EXPECT_EQ(cut[0], std::string(49, 'x'));
    EXPECT_EQ(Utf8FromGbk(cut[1]), "中文");
}

TEST(PopupLines, Composition) {
    auto g = [](const char *s) { return GbkFromUtf8(s); };
    auto utf8 = [](std::vector<std::string> lines) {
        for (auto &l : lines)
            l = Utf8FromGbk(l);
        return lines;
    };
    EXPECT_EQ(utf8(ComposePopupLines("XYZ", false, {})),
              (std::vector<std::string>{"【 XYZ 】", " 对不起，没有找到相关解释。"}));
    std::vector<std::string> one = {"Personal Computer", g("个人计算机（计算机）"), "", "", "", "", "", "", "", ""};
    EXPECT_EQ(utf8(ComposePopupLines("PC", true, one)),
              (std::vector<std::string>{"【 PC 】", " ① Personal Computer", "      个人计算机（计算机）"}));
    std::vector<std::string> two = {"A", g("甲"), "B", g("乙"), "", "", "", "", "", "", ""};
    EXPECT_EQ(utf8(ComposePopupLines("AB", true, two)),
              (std::vector<std::string>{"【 AB 】", " ① A", "      甲", std::string(38, '-'), " ② B", "      乙"}));
    // Sense 2 without a full name: its explanation sits at row 2 and is numbered by position.
    std::vector<std::string> gap = {"A", g("甲"), g("乙"), "C", g("丙"), "", "", "", "", "", ""};
    EXPECT_EQ(utf8(ComposePopupLines("X", true, gap)),
              (std::vector<std::string>{"【 X 】", " ① A", "      甲", std::string(38, '-'), " ② 乙", "      C",
                                        std::string(38, '-'), " ③ 丙"}));
    std::vector<std::string> many(20, "t");
    auto lines = ComposePopupLines("M", true, many);
    EXPECT_EQ(Utf8FromGbk(lines.back()), "      t");
    EXPECT_EQ(lines.size(), 1u + 18u + 8u); // rows 0-17 and eight separators
    EXPECT_EQ(Utf8FromGbk(lines[lines.size() - 2]), " ⑨ t");
}

TEST(PopupLines, CapturedWordStopsAtTheFirstSpace) {
    EXPECT_EQ(CapturedWord("TCP/IP is a protocol"), "TCP/IP");
    EXPECT_EQ(CapturedWord("e.g.,"), "e.g.,");
    EXPECT_EQ(CapturedWord(" leading"), "");
    EXPECT_EQ(CapturedWord("tab\there"), "tab\there");
}

TEST(HintGeometry, QuadrantsWithTheirEdges) {
    struct Case {
        int x, y, quadrant;
    } cases[] = {{0, 0, 1}, {511, 383, 1}, {512, 0, 0}, {1023, 383, 0}, {0, 384, 3}, {511, 767, 3},
                 {512, 384, 2}, {1023, 767, 2}, {1024, 100, 2}, {-1, 100, 2}, {100, 768, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(HintQuadrant(c.x, c.y, 1024, 768), c.quadrant) << c.x << "," << c.y;
}

TEST(HintGeometry, PlacementsAwayFromThePointer) {
    Size s = HintSize(100, 14);
    EXPECT_EQ(s.width, 122);
    EXPECT_EQ(s.height, 20);
    EXPECT_EQ(HintRect(100, 100, s, 1), (Rect{112, 112, 122, 20}));
    EXPECT_EQ(HintRect(900, 100, s, 0), (Rect{773, 105, 122, 20}));
    EXPECT_EQ(HintRect(100, 700, s, 3), (Rect{105, 675, 122, 20}));
    EXPECT_EQ(HintRect(900, 700, s, 2), (Rect{773, 675, 122, 20}));
}

TEST(HintGeometry, StripAnchorAndArrow) {
    Size s{122, 20};
    auto left = LayoutHint(s, 1);
    EXPECT_EQ(left.strip, (Rect{1, 1, 14, 18}));
    EXPECT_EQ(left.textArea, (Rect{15, 1, 106, 18}));
    EXPECT_EQ(left.anchorX, 3);
    EXPECT_EQ(left.anchorY, 3);
    EXPECT_EQ(left.arrow[1], std::make_pair(3, 9));
    EXPECT_EQ(left.textRect.left, 18); // the text starts 18 pixels from the strip-side edge
    auto right = LayoutHint(s, 2);
    EXPECT_EQ(right.strip, (Rect{107, 1, 14, 18}));
    EXPECT_EQ(right.anchorX, 118);
    EXPECT_EQ(right.anchorY, 16);
    EXPECT_EQ(right.arrow[4], std::make_pair(112, 16)); // (6, 0) mirrored both ways
    EXPECT_EQ(right.textRect.left, 4); // 1 frame + 3 inset
    auto q0 = LayoutHint(s, 0);
    EXPECT_EQ(q0.anchorY, 3);
    EXPECT_EQ(q0.arrow[8], std::make_pair(q0.anchorX - 5, 3 + 7));
    auto q3 = LayoutHint(s, 3);
    EXPECT_EQ(q3.anchorX, 3);
    EXPECT_EQ(q3.arrow[8], std::make_pair(3 + 5, q3.anchorY - 7));
}

TEST(WindowGeometry, SplitterAndRoundedRegion) {
    for (auto [size, ok] : {std::pair{120, false}, {121, true}, {249, true}, {250, false}})
        EXPECT_EQ(SplitterAccepts(size), ok) << size;
    auto spans = RoundRectSpans(523, 48, 10, 10);
    ASSERT_EQ(spans.size(), 48u);
    EXPECT_GT(spans[0].left, 0);                 // the corners are cut
    EXPECT_EQ(spans[0].right, 523 - spans[0].left); // symmetric
    EXPECT_EQ(spans[24], (Span{24, 0, 523}));    // the middle rows are whole
    EXPECT_EQ(spans[47].left, spans[0].left);    // top and bottom alike
}
