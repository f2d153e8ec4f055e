// The about box: a new modeless box per request, its frame and place, and its read-only text lines.
#include "Uabout/Tfrmabout.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace lexora {
namespace {

// Delivers posted DeferredDelete events at once, so an object queued with deleteLater is destroyed
// before the next check. The tests rely on this to see a closed box's QPointer turn null without
// running the event loop.
void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class AboutBox : public ::testing::Test {
  protected:
    // Several tests leave boxes open. Closing every about box and flushing deletes here keeps any
    // box from one test from being visible or found in the next.
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<Tfrmabout *>(w))
                w->close();
        FlushDeletes();
    }
};

// Two requests must give two distinct, visible boxes, with Latest() naming the newer one. The
// first box is closed by a real mouse click and the second by calling the click handler directly,
// so both paths are covered.
TEST_F(AboutBox, EachRequestMakesANewBoxAndClosingOneLeavesTheOther) {
    QPointer<Tfrmabout> first = Tfrmabout::ShowNew(nullptr);
    QPointer<Tfrmabout> second = Tfrmabout::ShowNew(nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(Tfrmabout::Latest(), second.data());

    QTest::mouseClick(first->suiButton1, Qt::LeftButton);
    FlushDeletes();
    EXPECT_TRUE(first.isNull()) << "a closed box is freed";
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());

    second->suiButton1Click(second->suiButton1);
    FlushDeletes();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(Tfrmabout::Latest(), nullptr);
}

TEST_F(AboutBox, IsABorderlessTopmostBoxCentredOnThePrimaryScreen) {
    Tfrmabout *box = Tfrmabout::ShowNew(nullptr);
    EXPECT_EQ(box->size(), QSize(425, 260));
    EXPECT_TRUE(box->isWindow());
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(box->isModal());

    // Integer division centres the box. On a 1920x1080 screen at the origin, (1920-425)/2 = 747
    // and (1080-260)/2 = 410, so the box sits at (747, 410).
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(box->pos(),
              QPoint(screen.left() + (screen.width() - 425) / 2, screen.top() + (screen.height() - 260) / 2));
    // Moving one box does not move the next: each is centred when it is made.
    box->move(3, 4);
    Tfrmabout *next = Tfrmabout::ShowNew(nullptr);
    EXPECT_EQ(next->pos(),
              QPoint(screen.left() + (screen.width() - 425) / 2, screen.top() + (screen.height() - 260) / 2));
}

TEST_F(AboutBox, ShowsThePictureVersionAndCloseButton) {
    Tfrmabout *box = Tfrmabout::ShowNew(nullptr);
    EXPECT_EQ(box->Image1->geometry(), QRect(0, 0, 425, 260));
    ASSERT_FALSE(box->Image1->pixmap().isNull());
    EXPECT_EQ(box->Image1->pixmap().size(), QSize(425, 260));
    EXPECT_EQ(box->Label2->text(), QString("正式版 V2.02"));
    EXPECT_EQ(box->Label2->geometry(), QRect(263, 91, 102, 15));
    EXPECT_TRUE(box->Label2->font().bold());
    EXPECT_EQ(box->Label2->font().pixelSize(), 15);
    EXPECT_EQ(box->suiButton1->text(), QString(" 关闭"));
    EXPECT_EQ(box->suiButton1->geometry(), QRect(298, 211, 70, 26));
    const QIcon glyph = box->suiButton1->icon();
    ASSERT_FALSE(glyph.isNull());
    // Comparing the Normal and Disabled renderings at 16 pixels shows that the icon carries a
    // separate greyed image for the disabled state.
    EXPECT_NE(glyph.pixmap(16, QIcon::Normal).toImage(), glyph.pixmap(16, QIcon::Disabled).toImage())
        << "the disabled glyph is the grey picture";
    // Children are looked up by objectName, so these widgets must keep these exact names.
    for (const char *name : {"Image1", "Label2", "Edit1", "Edit2", "Edit3", "suiButton1"})
        EXPECT_NE(box->findChild<QWidget *>(name), nullptr) << name;
}

TEST_F(AboutBox, TheOwnerFreesAnOpenBox) {
    // The owner is never shown, yet the box is still its own visible window. Deleting the owner
    // destroys the box as its child at once, so no flush is needed before the null check.
    auto *owner = new QWidget;
    QPointer<Tfrmabout> box = Tfrmabout::ShowNew(owner);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isWindow());
    EXPECT_TRUE(box->isVisible()) << "shown although its owner is hidden";
    delete owner;
    EXPECT_TRUE(box.isNull());
}

// The maker's lines can be selected and copied, not changed.
TEST_F(AboutBox, TextLinesAreSelectableAndCopyableButNotEditable) {
    Tfrmabout *box = Tfrmabout::ShowNew(nullptr);
    // Each edit's design rectangle, as placed on the box. Only the width may grow beyond it.
    const struct {
        const char *name;
        QLineEdit *edit;
        QRect place;
    } lines[] = {{"Edit1", box->Edit1, {54, 174, 99, 26}},
                 {"Edit3", box->Edit3, {54, 196, 211, 22}},
                 {"Edit2", box->Edit2, {54, 217, 217, 24}}};
    for (const auto &line : lines) {
        SCOPED_TRACE(line.name);
        QLineEdit *edit = line.edit;
        // At its design place, widened only where the text would be cut.
        EXPECT_EQ(edit->pos(), line.place.topLeft());
        EXPECT_EQ(edit->height(), line.place.height());
        EXPECT_GE(edit->width(), line.place.width());
        // The 4 pixels allow for the edit's inner margins. A text wider than width minus 4 would
        // be clipped.
        EXPECT_LE(QFontMetrics(edit->font()).horizontalAdvance(edit->text()) + 4, edit->width())
            << "text cut";
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_FALSE(edit->hasFrame());
        const QString text = edit->text();
        ASSERT_FALSE(text.isEmpty());

        // Seeding the clipboard with a known value means a Ctrl+C that copied nothing would fail
        // the next check.
        QApplication::clipboard()->setText("before");
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(edit->selectedText(), text);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), text);

        // With everything selected, typing, Backspace, Delete, paste and cut would each change an
        // editable field. A read-only one must end with its text unchanged.
        QTest::keyClicks(edit, "xyz");
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Delete);
        QApplication::clipboard()->setText("pasted");
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), text);
    }
    // Edit1 carries the makers' line, as exact text.
    EXPECT_EQ(box->Edit1->text(), QString("Lexora 开发组"));
}

} // namespace
} // namespace lexora
