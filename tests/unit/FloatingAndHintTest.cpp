/*
 * Checks pure geometry and text layout with literal numbers, so any change to a margin or offset
 * shows up. FitFloatingWindow derives a floating window's sizes from its line widths.
 * PlaceFloating and KeepFloatingInside put that window inside a work area, and
 * PointerLeavesFloating decides when the pointer has left a margin around it. BreakPopupLine wraps
 * GBK lines to 50 bytes, and ComposePopupLines numbers row pairs into popup lines. HintQuadrant,
 * HintRect and LayoutHint place a hint window and its arrow, and the splitter and rounded-region
 * helpers come last.
 */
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
    // Three lines give a height of 51 and one line gives 19, so each extra line adds 16. The last
    // pair is always the first plus 25 in width and 21 in height, for example 244+25=269 and
    // 51+21=72.
    EXPECT_EQ(FitFloatingWindow({180, 240, 90}), (FloatingSizes{244, 51, 269, 72}));
    EXPECT_EQ(FitFloatingWindow({60}), (FloatingSizes{104, 19, 129, 40}));
}

// By default the window goes 10 right of and 20 below the pointer: 200,300 gives 210,320. If that
// overflows, it goes 10 to the left (x-10-width) or 10 above (y-10-height). "Just fits beside"
// ends exactly at 1024 and 768, while one pixel more flips both axes: 764-10-251=503 and
// 677-10-72=595. A window taller than half the area that fits neither above nor below is pinned to
// the area's top, for example y 0, or 30 under a panel above.
TEST(FloatingGeometry, PlacementNeverCoversThePointer) {
    const Rect screen{0, 0, 1024, 768}, panelBelow{0, 0, 1024, 738}, panelAbove{0, 30, 1024, 738};
    const Size small{251, 72}, tall{300, 500};
    struct Case {
        const char *name;
        Point pointer;
        Size window;
        Rect area;
        Point expected;
    } cases[] = {
        {"room beside", {200, 300}, small, screen, {210, 320}},
        {"top-left corner", {0, 0}, small, screen, {10, 20}},
        {"top-right corner", {1020, 5}, small, screen, {759, 25}},
        {"bottom-left corner", {5, 760}, small, screen, {15, 678}},
        {"bottom-right corner", {888, 745}, small, screen, {627, 663}},
        {"left edge", {0, 400}, small, screen, {10, 420}},
        {"right edge", {1023, 400}, small, screen, {762, 420}},
        {"top edge", {500, 0}, small, screen, {510, 20}},
        {"bottom edge", {500, 767}, small, screen, {510, 685}},
        {"just fits beside", {763, 676}, small, screen, {773, 696}},
        {"one pixel short", {764, 677}, small, screen, {503, 595}},
        {"above a panel below", {500, 700}, small, panelBelow, {510, 618}},
        {"on a panel below", {500, 750}, small, panelBelow, {510, 666}},
        {"on a panel above", {500, 5}, small, panelAbove, {510, 30}},
        {"under a panel above", {500, 40}, small, panelAbove, {510, 60}},
        {"taller than half, middle", {500, 400}, tall, screen, {510, 0}},
        {"taller than half, right", {900, 400}, tall, screen, {590, 0}},
        {"taller than half, low", {900, 700}, tall, screen, {590, 190}},
        {"taller than half, panel", {100, 300}, tall, panelAbove, {110, 30}},
    };
    for (const auto &c : cases) {
        const Point p = PlaceFloating(c.pointer, c.window, c.area);
        EXPECT_EQ(p, c.expected) << c.name;
        const Rect placed{p.x, p.y, c.window.width, c.window.height};
        // Every case also proves the pointer is outside the placed window and the window lies
        // within the area.
        EXPECT_FALSE(placed.Contains(c.pointer.x, c.pointer.y)) << c.name;
        EXPECT_TRUE(placed.left >= c.area.left && placed.top >= c.area.top &&
                    placed.Right() <= c.area.Right() && placed.Bottom() <= c.area.Bottom())
            << c.name;
    }
    // Larger than the work area: its top-left corner stays on it.
    EXPECT_EQ(PlaceFloating({500, 400}, {2000, 900}, panelAbove), (Point{0, 30}));
}

TEST(FloatingGeometry, ADraggedWindowIsKeptInsideTheWorkArea) {
    const Rect area{0, 0, 1024, 738};
    // The window is clamped so its right and bottom stay inside: 1024-269=755 and 738-72=666.
    // Negative positions clamp to 0, and an oversized window goes to the top-left corner.
    EXPECT_EQ(KeepFloatingInside({900, 700}, {269, 72}, area), (Point{755, 666}));
    EXPECT_EQ(KeepFloatingInside({-50, -5}, {269, 72}, area), (Point{0, 0}));
    EXPECT_EQ(KeepFloatingInside({100, 100}, {269, 72}, area), (Point{100, 100}));
    EXPECT_EQ(KeepFloatingInside({10, 10}, {2000, 900}, area), (Point{0, 0}));
}

TEST(FloatingGeometry, MarginBoxThatHides) {
    // The pointer may stray 10 pixels past the left, right or bottom edge, and 20 above the top,
    // before the window hides.
    const int L = 300, T = 200, W = 269, H = 72;
    struct Case {
        Point p;
        int cursorY;
        bool hides;
    } cases[] = {
        {{L - 10, 230}, 230, false},
        {{L - 11, 230}, 230, true},
        {{L + W + 10, 230}, 230, false},
        {{L + W + 11, 230}, 230, true},
        {{400, T - 20}, T - 20, false},
        {{400, T - 21}, T - 21, true},
        {{400, T + H + 10}, T + H + 10, false},
        {{400, T + H + 11}, T + H + 11, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PointerLeavesFloating(c.p, L, T, W, H, c.cursorY, 738, 30), c.hides)
            << c.p.x << "," << c.p.y;
    // On the taskbar (at or below its top) the lower margin grows by its height.
    EXPECT_FALSE(PointerLeavesFloating({400, 700}, 300, 650, 269, 20, 740, 738, 30));
    // With cursorY 700 above the taskbar the margin is only 10, and 700 is past 680, so the window
    // hides.
    EXPECT_TRUE(PointerLeavesFloating({400, 700}, 300, 650, 269, 20, 700, 738, 30));
    // Both edges count as inside: 300+10=310 passes, and 311 does not.
    EXPECT_TRUE(WithinWindow({300, 200}, 300, 200, 10, 10));
    EXPECT_TRUE(WithinWindow({310, 210}, 300, 200, 10, 10));
    EXPECT_FALSE(WithinWindow({311, 210}, 300, 200, 10, 10));
}

// A break falls after the last blank within 50 bytes. Without a blank it falls after a hyphen or
// between characters, and never right after an opening bracket or right before a closing mark.
// Continuation lines begin with six blanks.
TEST(PopupLines, LongLinesBreakBetweenWords) {
    struct Case {
        const char *name;
        std::string line;
        std::vector<std::string> expected;
    } cases[] = {
        {"fits", " ① Transmission Control Protocol", {" ① Transmission Control Protocol"}},
        {"exactly the budget",
         "      Hypertext Transfer Protocol Secure ab ab abc",
         {"      Hypertext Transfer Protocol Secure ab ab abc"}},
        {"last blank within the budget",
         " ① Transmission Control Protocol/Internet Protocol",
         {" ① Transmission Control Protocol/Internet", "      Protocol"}},
        {"several continuations",
         " ① International Council for Harmonisation of Technical Requirements for Pharmaceuticals for Human "
         "Use",
         {" ① International Council for Harmonisation of", "      Technical Requirements for Pharmaceuticals",
          "      for Human Use"}},
        {"a foreign word stays whole",
         " ① Global Navigation Satellite System (Russian: Globalnaya Navigatsionnaya Sputnikovaya Sistema)",
         {" ① Global Navigation Satellite System (Russian:", "      Globalnaya Navigatsionnaya Sputnikovaya",
          "      Sistema)"}},
        {"no lone closing bracket",
         " ① Acid Dissociation Constant (negative logarithm)",
         {" ① Acid Dissociation Constant (negative", "      logarithm)"}},
        {"after a hyphen",
         "      " + std::string(40, 'x') + "-yyyyyyyyyy",
         {"      " + std::string(40, 'x') + "-", "      yyyyyyyyyy"}},
        {"no blank: a character boundary",
         std::string(60, 'a'),
         {std::string(50, 'a'), std::string(10, 'a')}},
        {"no blank: the bracket keeps its word", std::string(50, 'X') + ")", {std::string(49, 'X'), "X)"}},
        {"no blank: nothing after an opening bracket",
         std::string(49, 'A') + "(b)",
         {std::string(49, 'A'), "(b)"}},
        {"Chinese between characters",
         "      严重急性呼吸综合征冠状病毒2型（新型冠状病毒）",
         {"      严重急性呼吸综合征冠状病毒2型（新型冠状病", "      毒）"}},
        {"Chinese: not after an opening bracket",
         "      一二三四五六七八九十一二三四五六七八九十一（二三）",
         {"      一二三四五六七八九十一二三四五六七八九十一", "      （二三）"}},
        {"Chinese: not before a closing mark",
         "      一二三四五六七八九十一二三四五六七八九十一二，三四",
         {"      一二三四五六七八九十一二三四五六七八九十一", "      二，三四"}},
        {"Chinese with blanks",
         "      汽车 4S 店（整车销售、零配件、售后服务、信息反馈）",
         {"      汽车 4S 店（整车销售、零配件、售后服务、信息", "      反馈）"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> lines;
        // Each line is converted to GBK before breaking, so the 50 counts GBK bytes: two per
        // Chinese character.
        for (const auto &l : lexora::lookup::BreakPopupLine(GbkFromUtf8(c.line))) {
            EXPECT_LE(l.size(), 50u) << c.name;
            lines.push_back(Utf8FromGbk(l));
        }
        EXPECT_EQ(lines, c.expected) << c.name;
    }
}

TEST(PopupLines, Composition) {
    auto g = [](const char *s) { return GbkFromUtf8(s); };
    auto utf8 = [](std::vector<std::string> lines) {
        for (auto &l : lines)
            l = Utf8FromGbk(l);
        return lines;
    };
    // With no result, only the bracketed word and the apology line are produced.
    EXPECT_EQ(utf8(ComposePopupLines("XYZ", false, {})),
              (std::vector<std::string>{"【 XYZ 】", " 对不起，没有找到相关解释。"}));
    std::vector<std::string> one = {
        "Personal Computer", g("个人计算机（计算机）"), "", "", "", "", "", "", "", ""};
    EXPECT_EQ(utf8(ComposePopupLines("PC", true, one)),
              (std::vector<std::string>{"【 PC 】", " ① Personal Computer", "      个人计算机（计算机）"}));
    std::vector<std::string> two = {"A", g("甲"), "B", g("乙"), "", "", "", "", "", "", ""};
    EXPECT_EQ(
        utf8(ComposePopupLines("AB", true, two)),
        (std::vector<std::string>{"【 AB 】", " ① A", "      甲", std::string(38, '-'), " ② B", "      乙"}));
    // Sense 2 without a full name: its explanation sits at row 2 and is numbered by position.
    std::vector<std::string> gap = {"A", g("甲"), g("乙"), "C", g("丙"), "", "", "", "", "", ""};
    // Rows pair up by position, not by content, so the explanation 乙 at row 2 is numbered ② and C
    // becomes its second line.
    EXPECT_EQ(utf8(ComposePopupLines("X", true, gap)),
              (std::vector<std::string>{"【 X 】", " ① A", "      甲", std::string(38, '-'), " ② 乙",
                                        "      C", std::string(38, '-'), " ③ 丙"}));
    std::vector<std::string> many(20, "t");
    auto lines = ComposePopupLines("M", true, many);
    EXPECT_EQ(Utf8FromGbk(lines.back()), "      t");
    // Of 20 rows only the first 18 are used, nine pairs, so the numbering stops at ⑨.
    EXPECT_EQ(lines.size(), 1u + 18u + 8u); // rows 0-17 and eight separators
    EXPECT_EQ(Utf8FromGbk(lines[lines.size() - 2]), " ⑨ t");
}

TEST(PopupLines, CapturedWordStopsAtTheFirstSpace) {
    // Only a space ends the word: punctuation and tabs stay in it, and a leading space gives an
    // empty word.
    EXPECT_EQ(CapturedWord("TCP/IP is a protocol"), "TCP/IP");
    EXPECT_EQ(CapturedWord("e.g.,"), "e.g.,");
    EXPECT_EQ(CapturedWord(" leading"), "");
    EXPECT_EQ(CapturedWord("tab\there"), "tab\there");
}

// The screen splits at 512 and 384: top-left is 1, top-right 0, bottom-left 3 and bottom-right 2.
// Points off the screen, such as x 1024, x -1 or y 768, fall into 2.
TEST(HintGeometry, QuadrantsWithTheirEdges) {
    struct Case {
        int x, y, quadrant;
    } cases[] = {{0, 0, 1},     {511, 383, 1},  {512, 0, 0},    {1023, 383, 0}, {0, 384, 3},  {511, 767, 3},
                 {512, 384, 2}, {1023, 767, 2}, {1024, 100, 2}, {-1, 100, 2},   {100, 768, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(HintQuadrant(c.x, c.y, 1024, 768), c.quadrant) << c.x << "," << c.y;
}

TEST(HintGeometry, PlacementsAwayFromThePointer) {
    // The size is the text extent plus 22 in width and plus 6 in height.
    Size s = HintSize(100, 14);
    EXPECT_EQ(s.width, 122);
    EXPECT_EQ(s.height, 20);
    // In quadrant 1 the hint sits 12 right of and below the pointer. Elsewhere it sits 5 away on
    // the far side, for example x 900-122-5=773 and y 700-20-5=675.
    EXPECT_EQ(HintRect(100, 100, s, 1), (Rect{112, 112, 122, 20}));
    EXPECT_EQ(HintRect(900, 100, s, 0), (Rect{773, 105, 122, 20}));
    EXPECT_EQ(HintRect(100, 700, s, 3), (Rect{105, 675, 122, 20}));
    EXPECT_EQ(HintRect(900, 700, s, 2), (Rect{773, 675, 122, 20}));
}

TEST(HintGeometry, StripAnchorAndArrow) {
    Size s{122, 20};
    auto left = LayoutHint(s, 1);
    // A 14-pixel strip lies inside the 1-pixel frame, on the left for quadrant 1; the text area
    // takes the remaining 106 pixels.
    EXPECT_EQ(left.strip, (Rect{1, 1, 14, 18}));
    EXPECT_EQ(left.textArea, (Rect{15, 1, 106, 18}));
    EXPECT_EQ(left.anchorX, 3);
    EXPECT_EQ(left.anchorY, 3);
    EXPECT_EQ(left.arrow[1], std::make_pair(3, 9));
    EXPECT_EQ(left.textRect.left, 18); // the text starts 18 pixels from the strip-side edge
    auto right = LayoutHint(s, 2);
    // For quadrant 2 the strip is mirrored to the right edge, 122-1-14=107. The anchor mirrors
    // from 3,3 to 121-3=118 and 19-3=16.
    EXPECT_EQ(right.strip, (Rect{107, 1, 14, 18}));
    EXPECT_EQ(right.anchorX, 118);
    EXPECT_EQ(right.anchorY, 16);
    EXPECT_EQ(right.arrow[4], std::make_pair(112, 16)); // (6, 0) mirrored both ways
    EXPECT_EQ(right.textRect.left, 4);                  // 1 frame + 3 inset
    auto q0 = LayoutHint(s, 0);
    EXPECT_EQ(q0.anchorY, 3);
    // Quadrant 0 keeps the anchor at the top and its arrow point runs -5,+7 from it. Quadrant 3
    // keeps it at the left and runs +5,-7.
    EXPECT_EQ(q0.arrow[8], std::make_pair(q0.anchorX - 5, 3 + 7));
    auto q3 = LayoutHint(s, 3);
    EXPECT_EQ(q3.anchorX, 3);
    EXPECT_EQ(q3.arrow[8], std::make_pair(3 + 5, q3.anchorY - 7));
}

TEST(WindowGeometry, SplitterAndRoundedRegion) {
    // Only sizes strictly between 120 and 250 are accepted.
    for (auto [size, ok] : {std::pair{120, false}, {121, true}, {249, true}, {250, false}})
        EXPECT_EQ(SplitterAccepts(size), ok) << size;
    // One span per row, 48 in all; the corner rows are shortened evenly on both sides, and middle
    // rows span the full width.
    auto spans = RoundRectSpans(523, 48, 10, 10);
    ASSERT_EQ(spans.size(), 48u);
    EXPECT_GT(spans[0].left, 0);                    // the corners are cut
    EXPECT_EQ(spans[0].right, 523 - spans[0].left); // symmetric
    EXPECT_EQ(spans[24], (Span{24, 0, 523}));       // the middle rows are whole
    EXPECT_EQ(spans[47].left, spans[0].left);       // top and bottom alike
}
