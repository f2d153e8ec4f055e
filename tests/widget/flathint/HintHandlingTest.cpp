// The application's hint handling: every hint goes to the flat window after its pause, the framework's
// tooltip never shows, and the usual events hide it. The waits here are behavioural (the hint is not
// there yet / is there now); they measure no speed.
#include "HintFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

namespace lexora {
namespace {

using test::HintFixture;

class HintHandling : public ::testing::Test {
  protected:
    void SetUp() override {
        // The hint opens beside the real pointer, which QTest moves.
        TFlatHintWindow::SetCursorSource(nullptr);
        first = new QPushButton("查找", f.mainForm.get());
        first->setGeometry(10, 10, 60, 24);
        first->setToolTip("查找相应的缩略词解释");
        second = new QPushButton("模糊查找", f.mainForm.get());
        second->setGeometry(72, 10, 80, 24);
        second->setToolTip("查找模式切换 & more");
        plain = new QPushButton("no hint", f.mainForm.get());
        plain->setGeometry(160, 10, 80, 24);
        f.mainForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.mainForm.get()));
        // Start with the pointer on a place without a hint, so nothing is pending.
        QTest::mouseMove(plain, QPoint(5, 5));
        QTest::qWait(50);
    }

    void TearDown() override {
        QTest::mouseMove(plain, QPoint(5, 5));
        QTest::qWait(30);
    }

    bool Showing() { return f.Window()->isVisible(); }

    // Milliseconds until the hint shows (polling), or -1 when it did not within the limit.
    int WaitForHint(int limitMs = 3000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < limitMs) {
            if (Showing())
                return static_cast<int>(t.elapsed());
            QTest::qWait(5);
        }
        return -1;
    }

    // Moves onto the widget and returns how long the hint took to show.
    int HoverAndWait(QWidget *w, int limitMs = 3000) {
        QTest::mouseMove(w, QPoint(w->width() / 2, w->height() / 2));
        return WaitForHint(limitMs);
    }

    HintFixture f;
    QPushButton *first = nullptr;
    QPushButton *second = nullptr;
    QPushButton *plain = nullptr;
};

TEST_F(HintHandling, FirstHintAfterTheLongPauseNeighbourAfterTheShortOne) {
    const int firstDelay = HoverAndWait(first);
    ASSERT_GE(firstDelay, 0) << "the hint never showed";
    EXPECT_GE(firstDelay, 400) << "shown before the first pause was over";
    EXPECT_EQ(f.Window()->HintText(), first->toolTip());
    EXPECT_FALSE(QToolTip::isVisible());

    const int neighbourDelay = HoverAndWait(second);
    ASSERT_GE(neighbourDelay, 0);
    EXPECT_LT(neighbourDelay, 400) << "a neighbour's hint while one was shown waits only the short pause";
    EXPECT_EQ(f.Window()->HintText(), second->toolTip()) << "the '&' is kept as text";

    // To a place without a hint and back: the long pause again.
    QTest::mouseMove(plain, QPoint(5, 5));
    QTest::qWait(20);
    EXPECT_FALSE(Showing());
    const int again = HoverAndWait(first);
    EXPECT_GE(again, 400);
}

TEST_F(HintHandling, TheHintHidesAfterItsPause) {
    ASSERT_GE(HoverAndWait(first), 0);
    QTest::qWait(4000);
    EXPECT_TRUE(Showing()) << "hidden before the hide pause was over";
    QTest::qWait(1500);
    EXPECT_FALSE(Showing());
    // Resting on the same control does not bring it back.
    QTest::mouseMove(first, QPoint(6, 6));
    QTest::qWait(800);
    EXPECT_FALSE(Showing());
}

TEST_F(HintHandling, UsualEventsHideTheHint) {
    const struct {
        const char *name;
        std::function<void(QWidget *)> act;
    } cases[] = {
        {"mouse press",
         [](QWidget *w) {
             QTest::mousePress(w, Qt::LeftButton);
             QTest::mouseRelease(w, Qt::LeftButton);
         }},
        {"key", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Shift); }},
        {"wheel",
         [](QWidget *w) {
             QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(w, &wheel);
         }},
        {"focus change",
         [this](QWidget *) {
             second->setFocus();
             first->setFocus();
         }},
        {"pointer leaving the window",
         [](QWidget *w) {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(w->window(), &leave);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseMove(plain, QPoint(5, 5));
        QTest::qWait(20);
        ASSERT_GE(HoverAndWait(first), 0);
        c.act(first);
        QTest::qWait(50);
        EXPECT_FALSE(Showing());
    }
}

// The framework's own tooltip event is taken before a widget can show a tooltip of its own.
TEST_F(HintHandling, TheFrameworksTooltipNeverShows) {
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), first->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(first, &help);
    QTest::qWait(50);
    EXPECT_FALSE(QToolTip::isVisible());
    ASSERT_GE(HoverAndWait(first), 0);
    QApplication::sendEvent(first, &help);
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(HintHandling, TheShowHintHandlerMayChangeTheTextOrStopTheHint) {
    QWidget *seen = nullptr;
    f.settings->OnShowHint = [&](QString &text, bool &, HintInfo &info) {
        seen = info.HintControl;
        text = "[" + text + "]";
    };
    ASSERT_GE(HoverAndWait(first), 0);
    EXPECT_EQ(seen, first);
    EXPECT_EQ(f.Window()->HintText(), "[" + first->toolTip() + "]");

    f.settings->OnShowHint = [](QString &, bool &canShow, HintInfo &) { canShow = false; };
    EXPECT_EQ(HoverAndWait(second, 1000), -1);
}

// Without a TFlatHint, the application's own tooltip shows; creating one takes over.
TEST(HintTakeOver, CreatingTheComponentReplacesTheFrameworksTooltip) {
    auto form = std::make_unique<QWidget>();
    form->setObjectName("MainForm");
    auto *button = new QPushButton("x", form.get());
    button->setToolTip("tip");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    if (!HintController::Instance()) {
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &help);
        EXPECT_TRUE(QToolTip::isVisible())
            << "the framework shows its own tooltip while no component is made";
        QToolTip::hideText(); // hides after a short delay of its own
        for (int i = 0; i < 100 && QToolTip::isVisible(); ++i)
            QTest::qWait(20);
        ASSERT_FALSE(QToolTip::isVisible());
    }
    auto *settings = CreateMainFlatHint(form.get());
    ASSERT_NE(HintController::Instance(), nullptr);
    EXPECT_EQ(HintController::Instance()->HintPause(), 500);
    EXPECT_EQ(HintController::Instance()->HintShortPause(), 25);
    EXPECT_EQ(HintController::Instance()->HintHidePause(), 5000);
    EXPECT_EQ(TFlatHint::ForMainForm(), settings);
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(button, &help);
    EXPECT_FALSE(QToolTip::isVisible());
}

} // namespace
} // namespace lexora
