// The flat menu's metrics and colours, read from a rendered menu. The menus live in a window with a style
// sheet of its own, and the built-in theme is applied after they are built, as in the program.
#include "skin/FlatMenu.h"
#include "skin/Pictures.h"
#include "skin/Theme.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QWidget>

#include <memory>
#include <ostream>

using lexora::skin::FlatMenu;

// How GoogleTest names a colour in a failure.
static void PrintTo(const QColor &c, std::ostream *os) {
    *os << "RGB(" << c.red() << "," << c.green() << "," << c.blue() << ")";
}

namespace {

// The menus' settings, as the windows ask for them.
constexpr int kItemHeight = 21;
constexpr int kSeparatorHeight = 5;
constexpr int kBarWidth = 26;
const QColor kWhite(255, 255, 255);
const QColor kSeparatorLine(132, 130, 132);
const QColor kSelectionFill(198, 211, 239);
const QColor kSelectionBorder(49, 105, 198);
const QColor kFrame(127, 157, 185);

QColor At(const QImage &image, QPoint p) {
    return QColor(image.pixel(p));
}

// Pixels of a rectangle that are not the given colour.
int CountOther(const QImage &image, const QRect &r, const QColor &colour) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += QColor(image.pixel(x, y)) != colour;
    return n;
}

// The rectangle that holds the pixels of r that are not the given colour.
QRect BoundsOfOther(const QImage &image, const QRect &r, const QColor &colour) {
    QRect bounds;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (QColor(image.pixel(x, y)) != colour)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Pixels of r whose colour is neither the background nor the given colour, and darker than mid-grey.
int CountDark(const QImage &image, const QRect &r, int maxLightness) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += QColor(image.pixel(x, y)).lightness() <= maxLightness;
    return n;
}

class FlatMenuFixture : public testing::TestWithParam<QColor> {
  protected:
    void SetUp() override {
        qApp->setStyleSheet(QString());
        window = std::make_unique<QWidget>();
        window->setStyleSheet("#Panel1 { background-color: rgb(170,227,255); }");
        menu = new FlatMenu(GetParam(), window.get());
        show = menu->addAction(lexora::skin::PictureIcon("menu1", QSize(16, 16)), "隐藏窗口 (&H)");
        capture = menu->addAction("鼠标取词 (&M)");
        capture->setCheckable(true);
        separator = menu->addSeparator();
        help = menu->addAction(lexora::skin::PictureIcon("menu6", QSize(16, 16)), "联机帮助 (&H)");
        disabled = menu->addAction(lexora::skin::PictureIcon("menu4", QSize(16, 16)), "复制");
        disabled->setEnabled(false);
        // The program applies the theme once its windows are built.
        lexora::skin::ApplyThemeFile(QString()); // no file: the built-in theme
        menu->popup(QPoint(200, 200));
        ASSERT_TRUE(menu->isVisible());
    }
    void TearDown() override { menu->hide(); }

    QImage Shot() const { return menu->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QRect Item(QAction *a) const { return menu->actionGeometry(a); }
    // The part of an item's row that lies in the picture bar.
    QRect Cell(QAction *a) const {
        const QRect r = Item(a);
        return {1, r.top(), kBarWidth, r.height()};
    }
    int TextLeft() const { return 1 + kBarWidth + 8; }
    QRect TextArea(QAction *a) const {
        const QRect r = Item(a);
        return {TextLeft(), r.top() + 1, r.right() - TextLeft(), r.height() - 2};
    }

    std::unique_ptr<QWidget> window;
    FlatMenu *menu = nullptr;
    QAction *show = nullptr, *capture = nullptr, *separator = nullptr, *help = nullptr, *disabled = nullptr;
};

TEST_P(FlatMenuFixture, ItemsAre21HighAndSeparators5) {
    for (QAction *a : {show, capture, help, disabled})
        EXPECT_EQ(Item(a).height(), kItemHeight) << a->text().toStdString();
    EXPECT_EQ(Item(separator).height(), kSeparatorHeight);
    // Stacked without gaps inside a one-pixel frame.
    EXPECT_EQ(Item(show).top(), 1);
    EXPECT_EQ(Item(capture).top(), Item(show).bottom() + 1);
    EXPECT_EQ(Item(separator).top(), Item(capture).bottom() + 1);
    EXPECT_EQ(Item(help).top(), Item(separator).bottom() + 1);
    EXPECT_EQ(menu->height(), 1 + 4 * 21 + 5 + 1);
    EXPECT_GE(Item(show).left(), 1);
    EXPECT_LE(Item(show).right(), menu->width() - 2);
}

TEST_P(FlatMenuFixture, FrameBarBackgroundAndSeparatorColours) {
    const QImage shot = Shot();
    const QRect all = menu->rect();
    for (QPoint p : {all.topLeft(), all.topRight(), all.bottomLeft(), all.bottomRight(),
                     QPoint(all.center().x(), 0), QPoint(0, all.center().y()),
                     QPoint(all.right(), all.center().y()), QPoint(all.center().x(), all.bottom())})
        EXPECT_EQ(At(shot, p), kFrame) << p.x() << "," << p.y();

    // The picture bar runs the full height inside the frame, separators included.
    for (int y : {1, Item(separator).center().y(), all.bottom() - 1}) {
        EXPECT_EQ(At(shot, QPoint(1, y)), GetParam()) << y;
        EXPECT_EQ(At(shot, QPoint(kBarWidth, y)), GetParam()) << y;
        EXPECT_EQ(At(shot, QPoint(kBarWidth + 1, y)), kWhite) << y;
    }
    // Right of the text the rows are white; the separator is one line across them.
    const QRect sep = Item(separator);
    EXPECT_EQ(At(shot, QPoint(all.right() - 3, Item(help).center().y())), kWhite);
    EXPECT_EQ(At(shot, QPoint(TextLeft() + 2, sep.top() + 2)), kSeparatorLine);
    EXPECT_EQ(At(shot, QPoint(all.right() - 3, sep.top() + 2)), kSeparatorLine);
    EXPECT_EQ(At(shot, QPoint(TextLeft() + 2, sep.top() + 1)), kWhite);
    EXPECT_EQ(At(shot, QPoint(TextLeft() + 2, sep.top() + 3)), kWhite);
}

TEST_P(FlatMenuFixture, SelectedItemIsFilledAndFramed) {
    menu->setActiveAction(help);
    const QImage shot = Shot();
    const QRect r = Item(help);
    for (QPoint p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(),
                     QPoint(r.left(), r.center().y()), QPoint(r.right(), r.center().y())})
        EXPECT_EQ(At(shot, p), kSelectionBorder) << p.x() << "," << p.y();
    // The fill covers the bar's part of the row too, and the rest of the row right of the text.
    EXPECT_EQ(At(shot, r.topLeft() + QPoint(2, 2)), kSelectionFill);
    EXPECT_EQ(At(shot, QPoint(r.right() - 3, r.center().y())), kSelectionFill);
    // Other rows keep their look.
    EXPECT_EQ(At(shot, QPoint(2, Item(show).top() + 2)), GetParam());
    EXPECT_EQ(At(shot, QPoint(r.right() - 3, Item(show).center().y())), kWhite);
}

TEST_P(FlatMenuFixture, DisabledItemIsGreyAndNeverSelected) {
    menu->setActiveAction(disabled);
    const QImage shot = Shot();
    const QRect r = Item(disabled);
    EXPECT_EQ(At(shot, r.topLeft() + QPoint(2, 2)), GetParam());
    EXPECT_EQ(At(shot, QPoint(r.right() - 3, r.center().y())), kWhite);
    // Its text is drawn, but in grey: nothing as dark as the black text of an enabled item.
    EXPECT_GT(CountOther(shot, TextArea(disabled), kWhite), 0);
    EXPECT_EQ(CountDark(shot, TextArea(disabled), 60), 0);
    EXPECT_GT(CountDark(shot, TextArea(help), 60), 0);
}

TEST_P(FlatMenuFixture, PicturesAreCentredInTheBar) {
    const QImage shot = Shot();
    for (QAction *a : {show, help}) {
        const QRect cell = Cell(a);
        const QRect picture = BoundsOfOther(shot, cell, GetParam());
        ASSERT_FALSE(picture.isEmpty()) << a->text().toStdString();
        EXPECT_LE(picture.width(), 16);
        EXPECT_LE(picture.height(), 16);
        // The 16 × 16 square sits in the middle of the 26 × 21 cell, a pixel either way for odd sizes.
        const QRect square(cell.left() + 5, cell.top() + 2, 16, 16);
        EXPECT_TRUE(square.adjusted(-1, -1, 1, 1).contains(picture))
            << a->text().toStdString() << ": " << picture.x() << "," << picture.y() << " " << picture.width()
            << "x" << picture.height();
    }
}

TEST_P(FlatMenuFixture, CheckMarkShowsTheCheckedState) {
    EXPECT_EQ(CountOther(Shot(), Cell(capture), GetParam()), 0);
    capture->setChecked(true);
    const QImage shot = Shot();
    const QRect mark = BoundsOfOther(shot, Cell(capture), GetParam());
    ASSERT_FALSE(mark.isEmpty());
    EXPECT_GT(CountDark(shot, mark, 60), 5);
    EXPECT_TRUE(Cell(capture).adjusted(4, 3, -4, -3).contains(mark));
}

TEST_P(FlatMenuFixture, TextIsBlackAndStartsRightOfTheBar) {
    const QImage shot = Shot();
    const QRect r = Item(help);
    const QRect text = BoundsOfOther(shot, QRect(kBarWidth + 1, r.top(), r.width() - 30, r.height()), kWhite);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_GE(text.left(), TextLeft());
    EXPECT_LE(text.left(), TextLeft() + 3);
    EXPECT_GT(CountDark(shot, text, 60), 0);
}

INSTANTIATE_TEST_SUITE_P(BarColours, FlatMenuFixture,
                         testing::Values(QColor(215, 215, 215), QColor(214, 211, 206)),
                         [](const testing::TestParamInfo<QColor> &p) {
                             return p.param == QColor(215, 215, 215) ? "TrayMenu" : "ListMenu";
                         });

TEST(FlatMenuText, AcceleratorIsUnderlinedNotShown) {
    // "&H" draws an H with a line under it; "&&" would draw the ampersand. Compare the two renderings.
    lexora::skin::ApplyThemeFile(QString());
    FlatMenu withMnemonic(QColor(215, 215, 215));
    withMnemonic.addAction("&H");
    FlatMenu plain(QColor(215, 215, 215));
    plain.addAction("H");
    withMnemonic.popup(QPoint(0, 0));
    plain.popup(QPoint(300, 0));
    const QImage a = withMnemonic.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage b = plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(a.size(), b.size());
    const QRect row = withMnemonic.actionGeometry(withMnemonic.actions().first());
    const QRect inA = BoundsOfOther(a, row.adjusted(30, 0, 0, 0), kWhite);
    const QRect inB = BoundsOfOther(b, row.adjusted(30, 0, 0, 0), kWhite);
    // Same letter at the same place; the accelerator adds the underline below it, and no "&".
    // (The underline spans the letter's advance, which may reach a pixel beyond its ink.)
    EXPECT_NEAR(inA.left(), inB.left(), 1);
    EXPECT_EQ(inA.top(), inB.top());
    EXPECT_GT(inA.bottom(), inB.bottom());
    EXPECT_LE(inA.width(), inB.width() + 2);
}

} // namespace
