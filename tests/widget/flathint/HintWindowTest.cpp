// The flat hint window: its size from the text, its place beside the pointer, and what it paints.
#include "HintFixture.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <array>

namespace lexora {
namespace {

using test::HintFixture;

// The text's width and height on one line, however long.
QSize OneLine(const QFont &font, const QString &text) {
    // Without Qt::TextWordWrap the text is laid out on a single line, so the result is its natural
    // width and one line's height; the 100000-pixel box only gives it room.
    return QFontMetrics(font).boundingRect(QRect(0, 0, 100000, 0), Qt::AlignLeft | Qt::AlignTop, text).size();
}

// The window is the one-line text size plus 22 pixels across and 6 down, and it carries its text
// both as the hint text and as the window title.
TEST(HintWindowSize, IsTheTextPlus22By6) {
    HintFixture f;
    const QString text = "Copy & paste";
    TFlatHintWindow *w = f.Activate(text, {100, 100});
    const QSize line = OneLine(f.settings->Font(), text);
    // For this short text no wrapping happens, so the expected size comes straight from OneLine
    // plus the fixed margins.
    EXPECT_EQ(w->size(), QSize(line.width() + 22, line.height() + 6));
    EXPECT_EQ(line.height(), QFontMetrics(f.settings->Font()).height());
    EXPECT_EQ(w->HintText(), text);
    EXPECT_EQ(w->windowTitle(), text) << "the hint text is the window's caption";
}

// With the default maximum width of 200 (see the settings test), 200 − 22 = 178 pixels remain for
// text, so a line over 400 pixels must wrap.
TEST(HintWindowSize, WrapsLongTextWithinTheDefaultWidth) {
    HintFixture f;
    const QString text = "Type an abbreviation here and press Enter to look it up in the dictionary";
    ASSERT_GT(OneLine(f.settings->Font(), text).width(), 400);
    TFlatHintWindow *w = f.Activate(text, {100, 100});
    EXPECT_LE(w->width(), 200);
    EXPECT_GT(w->width(), 150) << "lines are filled up to the width";
    // More than 400 pixels of text in lines no wider than 178 needs at least three lines (400 /
    // 178 > 2), plus the 6-pixel vertical margin.
    EXPECT_GE(w->height(), 3 * QFontMetrics(f.settings->Font()).height() + 6);
}

TEST(HintWindowSize, ASingleWordWiderThanTheTextWidthWidensTheWindow) {
    HintFixture f;
    const QString word = "Pneumonoultramicroscopicsilicovolcanoconiosis";
    const QSize line = OneLine(f.settings->Font(), word);
    // The word alone is wider than the 178-pixel text width, and a word cannot be broken, so the
    // window grows to the word's width plus 22 instead of cutting it.
    ASSERT_GT(line.width(), 178);
    TFlatHintWindow *w = f.Activate(word, {100, 100});
    EXPECT_EQ(w->size(), QSize(line.width() + 22, line.height() + 6));
    EXPECT_GT(w->width(), 200);
}

// Raising the maximum to 400 lets the same text wrap into wider lines, so the window lands between
// 300 and 400 pixels.
TEST(HintWindowSize, FollowsMaxHintWidth) {
    HintFixture f;
    f.settings->SetMaxHintWidth(400);
    const QString text = "Type an abbreviation here and press Enter to look it up in the dictionary";
    TFlatHintWindow *w = f.Activate(text, {100, 100});
    EXPECT_LE(w->width(), 400);
    EXPECT_GT(w->width(), 300);
}

// Away from the pointer, towards the middle of the screen: 12 pixels off in the top-left quarter, 5
// elsewhere.
TEST(HintWindowPlace, OpensAwayFromThePointerInEachQuarter) {
    HintFixture f;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int W = screen.width(), H = screen.height();
    const QString text = "Hint";
    const struct {
        const char *name;
        QPoint pointer;
        int quadrant;
        bool left, above; // the hint lies left of / above the pointer
        int gap;
    } cases[] = {
        {"top left", {100, 100}, 1, false, false, 12},
        {"top right", {W - 100, 100}, 0, true, false, 5},
        {"bottom left", {100, H - 100}, 3, false, true, 5},
        {"bottom right", {W - 100, H - 100}, 2, true, true, 5},
        {"on the vertical middle line", {W / 2, 10}, 0, true, false, 5},
        {"just left of it", {W / 2 - 1, 10}, 1, false, false, 12},
        {"on the horizontal middle line", {10, H / 2}, 3, false, true, 5},
        {"the screen's middle", {W / 2, H / 2}, 2, true, true, 5},
        {"off the primary screen", {W + 300, 50}, 2, true, true, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TFlatHintWindow *w = f.Activate(text, screen.topLeft() + c.pointer);
        const QPoint p = screen.topLeft() + c.pointer;
        EXPECT_EQ(w->Quadrant(), c.quadrant);
        // A hint to the right starts gap pixels past the pointer; one to the left ends gap pixels
        // before it. For example, pointer (100, 100) in the top-left quarter puts the hint at
        // (112, 112).
        const int left = c.left ? p.x() - c.gap - w->width() : p.x() + c.gap;
        const int top = c.above ? p.y() - c.gap - w->height() : p.y() + c.gap;
        EXPECT_EQ(w->geometry(), QRect(left, top, w->width(), w->height()));
        EXPECT_TRUE(w->isVisible());
    }
}

TEST(HintWindowPlace, IsNotMovedBackOntoTheScreen) {
    HintFixture f;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Top-left quarter, pointer at the very corner: the hint starts 12 pixels in, as always.
    TFlatHintWindow *w = f.Activate("Hint", screen.topLeft());
    // The corner pointer still gives the usual 12-pixel offset, even though the window could have
    // been clamped.
    EXPECT_EQ(w->pos(), screen.topLeft() + QPoint(12, 12));
    // Left of and above the screen: quadrant 2, so the hint lies further out still.
    w = f.Activate("Hint", screen.topLeft() + QPoint(-40, -40));
    EXPECT_EQ(w->Quadrant(), 2);
    // right() is left + width − 1, so the hint's left edge is screen.left − 40 − 5 − width and its
    // right edge is screen.left − 46.
    EXPECT_EQ(w->geometry().right(), screen.left() - 40 - 5 - 1);
    EXPECT_LT(w->x(), screen.left()) << "left past the screen's edge";
}

// Being a frameless tool tip that is shown without activation, the hint never takes focus from the
// window the user is typing in.
TEST(HintWindowFlags, IsAToolTipWindowThatTakesNoFocus) {
    HintFixture f;
    TFlatHintWindow *w = f.Activate("Hint", {100, 100});
    EXPECT_EQ(w->windowType(), Qt::ToolTip);
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(QGuiApplication::focusWindow() == w->windowHandle(), false);
}

// Four distinct colours make every pixel tell which part painted it; SetColor's indices are 0 text
// area, 1 frame, 2 strip and 3 arrow, as the settings test confirms.
class HintPaint : public ::testing::Test {
  protected:
    void SetUp() override {
        f.settings->SetColor(0, QColor(200, 255, 200)); // text area
        f.settings->SetColor(1, QColor(0, 0, 255));     // frame
        f.settings->SetColor(2, QColor(255, 210, 83));  // strip
        f.settings->SetColor(3, QColor(255, 0, 0));     // arrow
    }
    QImage Paint(const QString &text, QPoint pointer) {
        TFlatHintWindow *w = f.Activate(text, pointer);
        // Converting to RGB32 drops alpha, so pixel() values compare directly with opaque QColors.
        return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    HintFixture f;
};

// The strip is painted on the pointer's side, and the arrow is drawn in the strip's corner nearest
// the pointer, mirrored for each of the four quarters.
TEST_F(HintPaint, StripOnThePointersSideFrameTextAreaAndArrow) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Two lines, so the strip has room below and above the arrow.
    const QString text = "Look up an abbreviation typed in the box";
    const struct {
        const char *name;
        QPoint pointer;
        bool stripLeft, arrowDown; // arrowDown: the arrow's corner is at the strip's bottom
    } cases[] = {
        {"top left", {100, 100}, true, false},
        {"top right", {screen.width() - 100, 100}, false, false},
        {"bottom left", {100, screen.height() - 100}, true, true},
        {"bottom right", {screen.width() - 100, screen.height() - 100}, false, true},
    };
    const QColor strip(255, 210, 83), area(200, 255, 200), frame(0, 0, 255), arrow(255, 0, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = Paint(text, screen.topLeft() + c.pointer);
        const int w = img.width(), h = img.height();
        // At least 30 pixels of height keeps every arrow and strip offset below (up to 9 from the
        // anchor) inside the image.
        ASSERT_GE(h, 30);
        auto at = [&](int x, int y) { return QColor(img.pixel(x, y)); };
        // Frame all round.
        for (QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1),
                         QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
            EXPECT_EQ(at(p.x(), p.y()), frame) << p.x() << "," << p.y();
        // The 14-pixel strip on the pointer's side, the text area on the other.
        const int stripX0 = c.stripLeft ? 1 : w - 15;
        // Stepping by 13 checks only the strip's first and last columns, stripX0 and stripX0 + 13.
        for (int x = stripX0; x < stripX0 + 14; x += 13)
            EXPECT_EQ(at(x, h / 2), strip) << x;
        // The frame is column 0 and the strip fills columns 1 to 14, so column 15 is the first
        // text-area column; mirrored on the right, the strip spans w − 15 to w − 2 and w − 16 is
        // text area.
        EXPECT_EQ(at(c.stripLeft ? 15 : w - 16, h / 2), area) << "the text area begins beside the strip";
        EXPECT_EQ(at(c.stripLeft ? w - 2 : 1, h / 2), area);
        EXPECT_EQ(at(c.stripLeft ? w - 2 : 1, 1), area);
        // The arrow: its anchor 2 pixels inside the strip's corner nearest the pointer, and its points
        // mirrored away from that corner.
        const TFlatHintWindow *win = f.Window();
        // The anchor is 2 pixels inside the strip's corner: x = 1 + 2 = 3 on the left, or (w − 2)
        // − 2 = w − 4 on the right, and likewise 3 or h − 4 vertically.
        const QPoint anchor(c.stripLeft ? 3 : w - 4, c.arrowDown ? h - 4 : 3);
        EXPECT_EQ(win->Anchor(), anchor);
        // sx and sy flip the offsets so that one table describes the arrow in all four
        // orientations.
        const int sx = c.stripLeft ? 1 : -1, sy = c.arrowDown ? -1 : 1;
        const std::array<QPoint, 18> offsets = {{{0, 0},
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
        // Each listed offset from the anchor, after mirroring, must be arrow-coloured.
        for (QPoint d : offsets)
            EXPECT_EQ(at(anchor.x() + sx * d.x(), anchor.y() + sy * d.y()), arrow) << d.x() << "," << d.y();
        // Inside the bracket's corner and below the shaft: strip colour.
        for (QPoint d : {QPoint(0, 7), QPoint(5, 2), QPoint(7, 0), QPoint(0, 9)})
            EXPECT_EQ(at(anchor.x() + sx * d.x(), anchor.y() + sy * d.y()), strip) << d.x() << "," << d.y();
    }
}

// The fixture's own settings are replaced by the main form's, and ForMainForm must return that
// very object.
TEST_F(HintPaint, MainFormsFlatHint1DrawsCreamWithTahoma12) {
    // The main form's own settings, as the main window makes them.
    delete f.settings;
    f.settings = CreateMainFlatHint(f.mainForm.get());
    EXPECT_EQ(f.settings->objectName(), QString("FlatHint1"));
    EXPECT_EQ(TFlatHint::ForMainForm(), f.settings);
    EXPECT_EQ(f.settings->ColorBackground(), QColor(255, 251, 240));
    EXPECT_EQ(f.settings->ColorBorder(), QColor(0, 0, 0));
    EXPECT_EQ(f.settings->ColorArrowBackground(), QColor(255, 210, 83));
    EXPECT_EQ(f.settings->ColorArrow(), QColor(0, 0, 0));
    EXPECT_EQ(f.settings->MaxHintWidth(), 200);
    EXPECT_EQ(f.settings->Font().family(), QString("Tahoma"));
    EXPECT_EQ(f.settings->Font().pixelSize(), 12);
    EXPECT_EQ(f.settings->FontColor(), QColor(Qt::black));
    const QImage img = Paint("Hint", {100, 100});
    // (w − 2, 1) lies just inside the frame's top-right corner, in the text area, so it shows the
    // background colour.
    EXPECT_EQ(QColor(img.pixel(img.width() - 2, 1)), QColor(255, 251, 240));
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(0, 0, 0));
}

// Once the settings object is deleted, ForMainForm returns null instead of the freed object, and
// painting falls back to the built-in colours.
TEST_F(HintPaint, WithoutSettingsOnTheMainFormTheDefaultsDraw) {
    delete f.settings; // the settings handed over are gone
    f.settings = nullptr;
    EXPECT_EQ(TFlatHint::ForMainForm(), nullptr);
    const QImage img = Paint("Hint", {100, 100});
    // Defaults: white text area, a strip of (255, 210, 83) at column 13, a black frame at (0, 0),
    // and a black arrow at the top-left anchor (3, 3).
    EXPECT_EQ(QColor(img.pixel(img.width() - 2, 1)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(img.pixel(13, img.height() / 2)), QColor(255, 210, 83));
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(0, 0, 0));
    EXPECT_EQ(QColor(img.pixel(3, 3)), QColor(0, 0, 0)) << "arrow";
}

// "&" is an ordinary character: the text area shows exactly what drawing "A&B" plainly shows.
TEST_F(HintPaint, AnAmpersandShowsAsItself) {
    const QImage img = Paint("A&B", {100, 100});
    // Left edge 1 (frame) + 14 (strip) + 3 (padding) = 18 and top edge 1 + 1 = 2. Width w − 22 and
    // height h − 4 take off the full margins that the size tests add.
    const QRect textRect(15 + 3, 1 + 1, img.width() - 16 - 6, img.height() - 2 - 2);
    // This confirms that the text sits on one line, so the crop holds exactly what a one-line
    // drawText produces.
    ASSERT_EQ(img.width(), OneLine(f.settings->Font(), "A&B").width() + 22);
    auto render = [&](const QString &text) {
        QImage ref(textRect.size(), QImage::Format_RGB32);
        ref.fill(QColor(200, 255, 200));
        QPainter p(&ref);
        p.setFont(f.settings->Font());
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(0, 0), textRect.size()), Qt::AlignLeft | Qt::AlignTop, text);
        return ref;
    };
    const QImage shown = img.copy(textRect);
    EXPECT_EQ(shown, render("A&B"));
    // Because the rendering differs from "AB", the equality above really shows the ampersand.
    EXPECT_NE(shown, render("AB"));
    QImage mnemonic(textRect.size(), QImage::Format_RGB32);
    mnemonic.fill(QColor(200, 255, 200));
    {
        QPainter p(&mnemonic);
        p.setFont(f.settings->Font());
        p.setPen(Qt::black);
        // With Qt::TextShowMnemonic the ampersand is hidden and B is underlined, so the hint must
        // not match this rendering.
        p.drawText(QRect(QPoint(0, 0), textRect.size()), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                   "A&B");
    }
    EXPECT_NE(shown, mnemonic);
}

// The four colours share one indexed setter whose order matches the four getters; the maximum
// width defaults to 200.
TEST(FlatHintSettings, OneSetterForTheFourColoursAndTheDefaults) {
    QWidget form;
    TFlatHint hint(&form);
    EXPECT_EQ(hint.ColorBackground(), QColor(255, 255, 255));
    EXPECT_EQ(hint.ColorBorder(), QColor(0, 0, 0));
    EXPECT_EQ(hint.ColorArrowBackground(), QColor(255, 210, 83));
    EXPECT_EQ(hint.ColorArrow(), QColor(0, 0, 0));
    EXPECT_EQ(hint.MaxHintWidth(), 200);
    const QColor colours[] = {QColor(1, 2, 3), QColor(4, 5, 6), QColor(7, 8, 9), QColor(10, 11, 12)};
    for (int i = 0; i < 4; ++i)
        hint.SetColor(i, colours[i]);
    EXPECT_EQ(hint.ColorBackground(), colours[0]);
    EXPECT_EQ(hint.ColorBorder(), colours[1]);
    EXPECT_EQ(hint.ColorArrowBackground(), colours[2]);
    EXPECT_EQ(hint.ColorArrow(), colours[3]);
    // The arrow colour is also reachable as the Qt property "ColorArrow", so it can be read by
    // name.
    EXPECT_EQ(hint.property("ColorArrow").value<QColor>(), colours[3]);
    hint.SetMaxHintWidth(-5);
    // No range check is made: a negative width is kept as given.
    EXPECT_EQ(hint.MaxHintWidth(), -5) << "stored as given";
    QFont font("DejaVu Serif");
    font.setPixelSize(17);
    hint.SetFont(font);
    font.setPixelSize(30);
    // Changing the caller's QFont after SetFont leaves the stored font's pixel size at 17.
    EXPECT_EQ(hint.Font().pixelSize(), 17) << "the component keeps its own copy";
}

} // namespace
} // namespace lexora
