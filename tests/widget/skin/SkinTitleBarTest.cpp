// The title bar under synthetic mouse events: hover and pressed pictures, clicks, closing, dragging.
#include "skin/SkinTitleBar.h"
#include "skin/Pictures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <vector>

using lexora::skin::Picture;
using lexora::skin::SkinTitleBar;

namespace {

// Each test gets a new frameless 523 × 48 host at (100, 100) with the bar filling it. clicks
// records customButtonClicked as it is emitted.
class TitleBarFixture : public testing::Test {
  protected:
    void SetUp() override {
        host = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        host->setGeometry(100, 100, 523, 48);
        bar = new SkinTitleBar(host.get());
        bar->setGeometry(0, 0, 523, 48);
        host->show();
        QObject::connect(bar, &SkinTitleBar::customButtonClicked,
                         [this](int index) { clicks.push_back(index); });
    }

    void Send(QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held) {
        // The global position is mapped from the bar, so code that tracks the pointer globally
        // sees points consistent with the local ones. sendEvent delivers at once, so state can be
        // checked right after each call.
        QMouseEvent e(type, QPointF(local), QPointF(bar->mapToGlobal(local)), button, held, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    }
    void Move(QPoint p, Qt::MouseButtons held = Qt::NoButton) {
        // A move names no button of its own. held lists the buttons down, so drags pass
        // Qt::LeftButton.
        Send(QEvent::MouseMove, p, Qt::NoButton, held);
    }
    void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { Send(QEvent::MouseButtonPress, p, b, b); }
    void Release(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        // A release names the button that changed, but none is held any more.
        Send(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    }
    void Click(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        Press(p, b);
        Release(p, b);
    }
    QPoint Centre(int button) const { return bar->buttonRect(button).center(); }
    QImage ButtonImage(int button) const {
        return bar->grab(bar->buttonRect(button)).toImage().convertToFormat(QImage::Format_RGB32);
    }
    const std::vector<int> &Clicks() const { return clicks; }

    static constexpr QPoint kEmptySpot{250, 24}; // on the middle section, no button, no child

    std::unique_ptr<QWidget> host;
    SkinTitleBar *bar = nullptr;
    std::vector<int> clicks; // customButtonClicked, in order
};

TEST_F(TitleBarFixture, PointerOverAButtonHoversItAndLeavingClearsIt) {
    // -1 means no button.
    EXPECT_EQ(bar->hoveredButton(), -1);
    for (int i = 0; i < 3; ++i) {
        Move(Centre(i));
        EXPECT_EQ(bar->hoveredButton(), i);
    }
    // The one-pixel gap between two buttons belongs to neither.
    Move(QPoint(bar->buttonRect(1).left() - 1, Centre(1).y()));
    EXPECT_EQ(bar->hoveredButton(), -1);
    Move(Centre(2));
    // A Leave sent by hand, as when the pointer exits the bar, must clear the hover and leave
    // nothing pressed.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    EXPECT_EQ(bar->hoveredButton(), -1);
    EXPECT_EQ(bar->pressedButton(), -1);
}

TEST_F(TitleBarFixture, EachStateShowsItsOwnPicture) {
    for (int i = 0; i < 3; ++i) {
        // The normal picture is grabbed with the pointer on the empty spot, so no button is
        // hovered.
        Move(kEmptySpot);
        const QImage normal = ButtonImage(i);
        Move(Centre(i));
        const QImage hover = ButtonImage(i);
        Press(Centre(i));
        EXPECT_EQ(bar->pressedButton(), i);
        const QImage pressed = ButtonImage(i);
        // The three comparisons require the normal, hover and pressed pictures to differ pairwise.
        EXPECT_NE(normal, hover) << "button " << i;
        EXPECT_NE(hover, pressed) << "button " << i;
        EXPECT_NE(normal, pressed) << "button " << i;
        // Held but dragged off the button: it no longer looks pressed.
        Move(kEmptySpot, Qt::LeftButton);
        // The button stays pressed while held off it, which is why moving back shows the pressed
        // picture again; only the drawing changes.
        EXPECT_EQ(bar->pressedButton(), i);
        EXPECT_EQ(ButtonImage(i), normal) << "button " << i;
        // And back on it: pressed again.
        Move(Centre(i), Qt::LeftButton);
        EXPECT_EQ(ButtonImage(i), pressed) << "button " << i;
        // Releasing anywhere ends the press.
        Release(kEmptySpot);
        EXPECT_EQ(bar->pressedButton(), -1);
    }
}

TEST_F(TitleBarFixture, SectionsAreDrawnAtBothEndsAndStretchedBetween) {
    const QImage left = Picture("titlebar-left").toImage().convertToFormat(QImage::Format_RGB32);
    const QImage middle = Picture("titlebar-middle").toImage().convertToFormat(QImage::Format_RGB32);
    const QImage right = Picture("titlebar-right").toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(left.size(), QSize(57, 48));
    ASSERT_EQ(right.size(), QSize(175, 48));
    Move(kEmptySpot);
    // The test runs at the design width and at a narrower one. At 300 the middle spans x = 57..124
    // and the right piece starts at 125.
    for (int width : {523, 300}) {
        host->resize(width, 48);
        bar->resize(width, 48);
        const QImage shot = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), QSize(width, 48));
        for (int y : {0, 1, 10, 24, 40, 47}) {
            for (int x : {0, 3, 30, 56})
                EXPECT_EQ(shot.pixel(x, y), left.pixel(x, y)) << width << ": left at " << x << "," << y;
            // Each sampled column must equal the middle piece at (x − 57) mod its width. x = 74
            // compares column 1 of the 8-wide piece.
            for (int x = 57; x < width - 175; x += 17)
                EXPECT_EQ(shot.pixel(x, y), middle.pixel((x - 57) % middle.width(), y))
                    << width << ": middle at " << x << "," << y;
            // The right piece, left of the buttons and in its last columns.
            for (int rx : {0, 20, 60, 174})
                EXPECT_EQ(shot.pixel(width - 175 + rx, y), right.pixel(rx, y))
                    << width << ": right at " << rx << "," << y;
        }
    }
}

TEST_F(TitleBarFixture, ReleasedClickOnACustomButtonReportsItsIndex) {
    Click(Centre(1));
    Click(Centre(2));
    // The corners of a button's rectangle count as on the button.
    Click(bar->buttonRect(2).topLeft());
    Click(bar->buttonRect(1).bottomRight());
    EXPECT_EQ(Clicks(), (std::vector<int>{1, 2, 2, 1}));
    // Custom buttons report their index and leave the window open.
    EXPECT_TRUE(host->isVisible());
}

TEST_F(TitleBarFixture, ClicksThatDoNotStartAndEndOnTheSameButtonDoNothing) {
    Press(Centre(1));
    Release(kEmptySpot); // released outside
    Press(Centre(1));
    Release(Centre(2)); // released on another button
    Press(kEmptySpot);
    Release(Centre(2)); // pressed outside
    Press(Centre(0));
    Release(Centre(1));
    // A right-button click on a custom button reports nothing.
    Click(Centre(1), Qt::RightButton);
    Click(kEmptySpot);
    EXPECT_TRUE(Clicks().empty());
    EXPECT_TRUE(host->isVisible());
}

TEST_F(TitleBarFixture, ReleasedClickOnTheCloseButtonClosesTheWindow) {
    Press(Centre(0));
    // Pressing close and releasing elsewhere does not close.
    Release(kEmptySpot);
    EXPECT_TRUE(host->isVisible());
    Click(Centre(0));
    // The close button, index 0, hides the host and is not reported through customButtonClicked.
    EXPECT_FALSE(host->isVisible());
    EXPECT_TRUE(Clicks().empty());
}

TEST_F(TitleBarFixture, PressWhereNoButtonIsDragsTheWindow) {
    // The offscreen platform cannot move windows itself, so the bar follows the pointer on its own.
    const QPoint start = host->pos();
    Press(kEmptySpot);
    Move(kEmptySpot + QPoint(30, 12), Qt::LeftButton);
    // The host moves by exactly the pointer's offset since the press.
    EXPECT_EQ(host->pos(), start + QPoint(30, 12));
    Release(kEmptySpot + QPoint(30, 12));
    // After the release the window stays where it was dropped.
    Move(kEmptySpot + QPoint(60, 40));
    EXPECT_EQ(host->pos(), start + QPoint(30, 12));
}

TEST_F(TitleBarFixture, PressOnAButtonDoesNotDrag) {
    const QPoint start = host->pos();
    Press(Centre(1));
    // Moving off a button while it is held moves the host not at all.
    Move(Centre(1) + QPoint(-80, 5), Qt::LeftButton);
    Release(Centre(1) + QPoint(-80, 5));
    EXPECT_EQ(host->pos(), start);
}

TEST_F(TitleBarFixture, MaximisedWindowIsNotDragged) {
    // Even a press on the empty spot leaves a maximised host in place.
    host->showMaximized();
    ASSERT_TRUE(host->isMaximized());
    const QPoint start = host->pos();
    Press(kEmptySpot);
    Move(kEmptySpot + QPoint(30, 12), Qt::LeftButton);
    Release(kEmptySpot + QPoint(30, 12));
    EXPECT_EQ(host->pos(), start);
}

TEST_F(TitleBarFixture, ShowsNoCaption) {
    Move(kEmptySpot);
    const QImage before = bar->grab().toImage();
    // Neither the host's title nor the bar's own title changes what the bar draws.
    host->setWindowTitle("Lexora——对不起，没有找到相关解释");
    bar->setWindowTitle("Lexora");
    EXPECT_EQ(bar->grab().toImage(), before);
}

TEST(SkinTitleBarTheme, CloseButtonPicturesComeFromTheTheme) {
    QWidget host;
    auto *bar = new SkinTitleBar(&host);
    bar->resize(523, 48);
    // The property holds the stem of the close button's picture names and starts as "btn-close".
    EXPECT_EQ(bar->closeButtonPictures(), "btn-close");
    const QImage closeLook = bar->grab(bar->buttonRect(0)).toImage();
    // The qproperty- rule sets the Qt property, with the namespace colons of the class written as
    // "--" in the selector. ensurePolished applies the sheet at once instead of at the next show.
    bar->setStyleSheet("lexora--skin--SkinTitleBar { qproperty-closeButtonPictures: \"btn-hide\"; }");
    bar->ensurePolished();
    EXPECT_EQ(bar->closeButtonPictures(), "btn-hide");
    // With the btn-hide pictures, button 0 draws exactly like button 1.
    EXPECT_EQ(bar->grab(bar->buttonRect(0)).toImage(), bar->grab(bar->buttonRect(1)).toImage());
    // Pictures that do not exist leave the close button as it was.
    bar->setCloseButtonPictures("no-such-button");
    // An unknown stem resets the property to the default "btn-close", not to the "btn-hide" set
    // just before, and the picture returns to the first grab.
    EXPECT_EQ(bar->closeButtonPictures(), "btn-close");
    EXPECT_EQ(bar->grab(bar->buttonRect(0)).toImage(), closeLook);
}

} // namespace
