#include "MainFormFixture.h"

#include "FlyingForm/TFForm.h"
#include "skin/SkinButton.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstring>

using namespace lexora;
using lexora::testing::MainFormTestBase;

namespace {

// What the fake engine hands over on the next fetch; null: it delivers nothing.
const char *g_text = nullptr;
int g_fetches = 0;

std::int32_t FakeGetText(char *buffer, std::int32_t size, void *) {
    ++g_fetches;
    if (!g_text)
        return 0;
    std::strncpy(buffer, g_text, static_cast<std::size_t>(size - 1));
    return 1;
}

class Capture : public ::testing::Test, public MainFormTestBase {
protected:
    void SetUp() override {
        MakeForm();
        floating = std::make_unique<TFForm>();
        floating->CursorPos = [this] { return cursor; };
        floating->TaskbarRect = [] { return QRect(0, 738, 1024, 30); };
        floating->WorkArea = [] { return QRect(0, 0, 1024, 738); };
        form->setFloatingForm(floating.get());
        getword::BL_GetText32 = &FakeGetText;
        g_fetches = 0;
    }
    void TearDown() override {
        form->setFloatingForm(nullptr);
        floating.reset();
        getword::BL_GetText32 = nullptr;
    }
    void Captured(const char *gbkText) {
        g_text = gbkText;
        form->GetWordFromBuffer();
    }
    std::unique_ptr<TFForm> floating;
    QPoint cursor{200, 300};
};

} // namespace

TEST_F(Capture, ACapturedWordIsSearchedAndListedBesideThePointer) {
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu"));
    ASSERT_TRUE(form->bMouseTra);
    EXPECT_TRUE(Part<QTimer>("Delay_Timer")->isActive());
    Captured("PC is a computer");
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->currentText(), "PC");
    EXPECT_EQ(floating->Lines(), (QStringList{"【 PC 】", " ① Personal Computer", "      个人计算机（计算机）",
                                              QString(38, '-'), " ② Politically Correct", "      政治正确（政治）"}));
    EXPECT_TRUE(floating->isVisible());
    EXPECT_EQ(floating->pos(), QPoint(210, 320)); // shown from hidden: beside the pointer
    // Its size follows its lines.
    EXPECT_EQ(floating->Explains_ListBox->height(), 6 * 16 + 3);
    EXPECT_EQ(floating->height(), 6 * 16 + 3 + 16 + 5);
    EXPECT_EQ(floating->width(), floating->Explains_ListBox->width() + 25);
    // The history takes the captured word as a search not started from the box.
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->findText("PC"), 0);
}

TEST_F(Capture, TheSameWordTwiceSearchesOnce) {
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu"));
    Captured("USB");
    form->setWindowTitle("marker");
    Captured("USB port");
    EXPECT_EQ(form->windowTitle(), "marker"); // no second search
    EXPECT_EQ(floating->Lines().first(), "【 USB 】");
    EXPECT_EQ(floating->Lines().size(), 3);
}

TEST_F(Capture, NotFoundNothingAndABlankStart) {
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu"));
    Captured("QQQQ");
    EXPECT_EQ(floating->Lines(), (QStringList{"【 QQQQ 】", " 对不起，没有找到相关解释。"}));
    Captured(nullptr); // the engine delivers nothing: nothing happens
    EXPECT_EQ(floating->Lines().size(), 2);
    Captured("");
    EXPECT_EQ(floating->Lines().size(), 2);
    Captured(" leading blank");
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->currentText(), "");
    EXPECT_EQ(form->windowTitle(), "Lexora——请输入查找的缩略词");
    EXPECT_EQ(floating->Lines().size(), 2); // the lines were not rebuilt
    std::string longText(1500, 'A');
    Captured(longText.c_str()); // more than the buffer: cut, never overrun
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->currentText().size(), 1024);
}

TEST_F(Capture, SwitchingOffHidesAndUnpins) {
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu"));
    Captured("USA");
    floating->bAlawayShowClick(floating->FloatSBtn);
    EXPECT_TRUE(floating->bPinned);
    EXPECT_TRUE(floating->UnFloatSBtn->isVisibleTo(floating.get()));
    EXPECT_FALSE(floating->FloatSBtn->isVisibleTo(floating.get()));
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu"));
    EXPECT_FALSE(floating->isVisible());
    EXPECT_FALSE(floating->bPinned);
    EXPECT_FALSE(Part<QTimer>("Delay_Timer")->isActive());
    EXPECT_EQ(Part<skin::SkinButton>("IsMouseTraBtn")->text(), "   鼠标取词");
    EXPECT_EQ(form->TrayPictureIndex(), 1);
}

TEST_F(Capture, PointerReportsHideDragAndPauseTheTimer) {
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu"));
    Captured("USA");
    const QRect r = floating->geometry();
    // Inside the margin box it stays; 11 pixels left of it, it hides.
    floating->DealMouseMove(r.left() - 10, r.top() + 5);
    EXPECT_TRUE(floating->isVisible());
    floating->DealMouseMove(r.left() + 5, r.top() + 5); // over the window: the timer pauses
    EXPECT_FALSE(Part<QTimer>("Delay_Timer")->isActive());
    floating->DealMouseMove(r.left() - 11, r.top() + 5);
    EXPECT_FALSE(floating->isVisible());
    EXPECT_TRUE(Part<QTimer>("Delay_Timer")->isActive()); // hiding resumes capture
    // Pinned, it stays however far the pointer goes.
    Captured("USAF");
    floating->bAlawayShowClick(floating->FloatSBtn);
    floating->DealMouseMove(1000, 700);
    EXPECT_TRUE(floating->isVisible());
    // Dragging moves it by exactly the pointer's motion and hides nothing.
    const QPoint before = floating->pos();
    cursor = QPoint(before.x() + 20, before.y() + 10);
    floating->FormFrame_GBMouseDown(floating->FormFrame_GB);
    floating->DealMouseMove(cursor.x() + 300, cursor.y() + 200);
    EXPECT_EQ(floating->pos(), before + QPoint(300, 200));
    floating->FormFrame_GBMouseUp(floating->FormFrame_GB);
}

TEST_F(Capture, OverTheMainWindowTheTimerPausesAndTheFloatingWindowDecides) {
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu"));
    form->move(0, 0);
    floating->hide();
    floating->DealMouseMove(10, 10); // over the main window
    EXPECT_FALSE(Part<QTimer>("Delay_Timer")->isActive());
    floating->DealMouseMove(600, 10);
    EXPECT_TRUE(Part<QTimer>("Delay_Timer")->isActive());
    // Both visible, the pointer over the main window but outside the floating one: enabled.
    cursor = QPoint(700, 400);
    Captured("USA");
    floating->bAlawayShowClick(floating->FloatSBtn);
    floating->DealMouseMove(10, 10);
    EXPECT_TRUE(Part<QTimer>("Delay_Timer")->isActive());
}

TEST_F(Capture, NearTheCornerTheWindowLeavesThePointerFreeAndStaysPut) {
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu"));
    cursor = QPoint(1000, 720); // on the panel's edge, near the right
    Captured("PC");
    const QRect placed = floating->geometry();
    EXPECT_FALSE(placed.contains(cursor));
    EXPECT_TRUE(QRect(0, 0, 1024, 738).contains(placed));
    EXPECT_EQ(placed.right() + 1, cursor.x() - 10); // left of the pointer
    EXPECT_EQ(placed.bottom() + 1, cursor.y() - 10); // above it
    // The next tick captures the same word again: the fit keeps the place.
    Captured("PC");
    EXPECT_EQ(floating->geometry(), placed);
    // Other lines refit from the same pointer and still leave it free.
    Captured("USB");
    EXPECT_FALSE(floating->geometry().contains(cursor));
    EXPECT_EQ(floating->geometry().bottom() + 1, cursor.y() - 10);
}
