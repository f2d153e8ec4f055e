#include "MainFormFixture.h"

#include "FlyingForm/TFForm.h"
#include "skin/SkinButton.h"
#include "text/GbkText.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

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
        getword::SetEntryPoints({.BL_GetText32 = &FakeGetText});
        g_fetches = 0;
    }
    void TearDown() override {
        form->setFloatingForm(nullptr);
        floating.reset();
        getword::SetEntryPoints({});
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
    ASSERT_TRUE(CaptureOn());
    EXPECT_TRUE(Part<QTimer>("Delay_Timer")->isActive());
    Captured("PC is a computer");
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->currentText(), "PC");
    EXPECT_EQ(floating->Lines(),
              (QStringList{"【 PC 】", " ① Personal Computer", "      个人计算机（计算机）", QString(38, '-'),
                           " ② Politically Correct", "      政治正确（政治）"}));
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

TEST_F(Capture, TheFloatingWindowExplainsOnlyByTheWordItself) {
    const QStringList notFound{" 对不起，没有找到相关解释。"};
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu"));
    // "and" is only contained in ANDA: the main window shows the fuzzy search, the floating window
    // gives no false explanation.
    Captured("and so on");
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->currentText(), "and");
    EXPECT_EQ(form->windowTitle(), "Lexora——查找完毕");
    EXPECT_EQ(form->explainsQuery().FieldAsString("slc"), "ANDA");
    EXPECT_EQ(floating->Lines(), QStringList{"【 and 】"} + notFound);
    // Letter case and dots aside, the record itself explains it; of ab and AB the spelling captured.
    Captured("ab");
    EXPECT_EQ(floating->Lines(),
              (QStringList{"【 ab 】", " ① able-bodied seaman", "      一级水手（交通）"}));
    Captured("u.s.b.");
    EXPECT_EQ(floating->Lines()[1], " ① Universal Serial Bus");
    // Chinese text finds a record by meaning in the main window, which is no explanation of it.
    const std::string chinese = text::GbkFromUtf8("世界卫生组织");
    Captured(chinese.c_str());
    EXPECT_EQ(form->windowTitle(), "Lexora——按释义查找完毕，共有记录 1 条");
    EXPECT_EQ(floating->Lines(), QStringList{"【 世界卫生组织 】"} + notFound);
    // Exact mode: nothing found for "and".
    form->IsChkmhBtnClick(Part<skin::SkinButton>("IsChkmhBtn"));
    Captured("AND");
    EXPECT_EQ(floating->Lines(), QStringList{"【 AND 】"} + notFound);
}

TEST_F(Capture, PluralsAndPossessivesAreLookedUpWithoutTheirEnding) {
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu"));
    const QStringList cpu{" ① Central Processing Unit", "      中央处理器（计算机）"};
    const QStringList ceo{" ① Chief Executive Officer", "      首席执行官（管理）"};
    Captured("CPUs are fast");
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->currentText(), "CPU"); // the form that was found
    EXPECT_EQ(floating->Lines(), QStringList{"【 CPUs 】"} + cpu);   // the word as captured
    Captured("CEO's");
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->currentText(), "CEO");
    EXPECT_EQ(floating->Lines(), QStringList{"【 CEO's 】"} + ceo);
    const std::string curly = "CEO\xA1\xAFs"; // CEO’s in GBK
    Captured(curly.c_str());
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->currentText(), "CEO");
    EXPECT_EQ(floating->Lines(), QStringList{"【 CEO’s 】"} + ceo);
    // GPS is a record of its own: "GPs" is never taken for the plural of GP.
    Captured("GPs");
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->currentText(), "GPs");
    EXPECT_EQ(floating->Lines(),
              (QStringList{"【 GPs 】", " ① Global Positioning System", "      全球定位系统（导航）"}));
    // The same word again: the lines are rebuilt from the form found before.
    Captured("CPUs");
    Captured("CPUs");
    EXPECT_EQ(floating->Lines(), QStringList{"【 CPUs 】"} + cpu);
    // No form has a record: the word as captured, not found.
    Captured("GPUs");
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->currentText(), "GPUs");
    EXPECT_EQ(floating->Lines(), (QStringList{"【 GPUs 】", " 对不起，没有找到相关解释。"}));
    // The history holds what was looked up.
    EXPECT_GE(Part<QComboBox>("Input_CmBox")->findText("CPU"), 0);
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
    EXPECT_EQ(placed.right() + 1, cursor.x() - 10);  // left of the pointer
    EXPECT_EQ(placed.bottom() + 1, cursor.y() - 10); // above it
    // The next tick captures the same word again: the fit keeps the place.
    Captured("PC");
    EXPECT_EQ(floating->geometry(), placed);
    // Other lines refit from the same pointer and still leave it free.
    Captured("USB");
    EXPECT_FALSE(floating->geometry().contains(cursor));
    EXPECT_EQ(floating->geometry().bottom() + 1, cursor.y() - 10);
}

TEST_F(Capture, TheSameWordAfterAnotherSearchIsLookedUpAgain) {
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu"));
    Captured("WHO");
    ASSERT_EQ(floating->Lines().value(1), " ① World Health Organization");
    // The reader types another abbreviation into the strip, then the pointer rests on the same word again.
    Part<QComboBox>("Input_CmBox")->setEditText("PC");
    form->Font_QueryBtnClick(Part<skin::SkinButton>("Font_QueryBtn"));
    ASSERT_EQ(Part<QComboBox>("Input_CmBox")->currentText(), "PC");
    Captured("WHO");
    EXPECT_EQ(floating->Lines().value(0), "【 WHO 】");
    EXPECT_EQ(floating->Lines().value(1), " ① World Health Organization");
    EXPECT_EQ(Part<QComboBox>("Input_CmBox")->currentText(), "WHO");
    // Resting on it further searches nothing new.
    form->setWindowTitle("marker");
    Captured("WHO");
    EXPECT_EQ(form->windowTitle(), "marker");
}

TEST_F(Capture, OneErrorBoxAtATimeAndNoSearchUnderIt) {
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu"));
    // The dictionary is broken under the running program.
    {
        std::ofstream broken(dir / "slc.qrf", std::ios::binary | std::ios::trunc);
        broken << "not a dictionary";
    }
    bool inside = false;
    int fetchesUnderTheBox = 0;
    form->ShowMessage = [&](TMainForm::MessageKind, const QString &caption, const QString &text) {
        messages << caption + "|" + text;
        if (inside)
            return;
        // While the box is open the capture timer goes on ticking over other words.
        inside = true;
        const int before = g_fetches;
        Captured("PC");
        Captured("WHO");
        fetchesUnderTheBox = g_fetches - before;
        inside = false;
    };
    // The capture's search answers from the file as it was; the reading of the broken one fails in the
    // background and opens the box.
    Captured("USA");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 30000));
    EXPECT_EQ(messages.size(), 1) << messages.join("\n").toStdString();
    EXPECT_EQ(fetchesUnderTheBox, 0);
    // Once it is closed, captures search again (and report again).
    Captured("PC");
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() == 2; }, 30000));
}
