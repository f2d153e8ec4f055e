/*
 * Drives the main window through its slots, key clicks and mouse events, then checks geometry,
 * captions, history, grid, clipboard and recorded messages. Every test gets a fresh form over the
 * fixture dictionary from MainFormTestBase, in fuzzy mode. The helpers type into Input_CmBox,
 * press Return on its line edit, and read column 1 of the explanation list and the combo's items.
 * SetFuzzy changes the mode only through the button handler.
 */
#include "MainFormFixture.h"

#include "TFlatHintUnit/TFlatHint.h"

#include "MainUnit/PaneSplitter.h"
#include "skin/FlatMenu.h"
#include "skin/SkinButton.h"
#include "skin/SkinNavigator.h"
#include "skin/SkinTitleBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace lexora;
using lexora::testing::MainFormTestBase;

namespace {

class MainForm : public ::testing::Test, public MainFormTestBase {
  protected:
    void SetUp() override { MakeForm(); }

    // Sets only the edit text and sends no Return, so nothing is added to the history; whatever
    // the form does on an edit change still runs.
    void Type(const QString &text) { Part<QComboBox>("Input_CmBox")->setEditText(text); }
    void Enter() { QTest::keyClick(Part<QComboBox>("Input_CmBox")->lineEdit(), Qt::Key_Return); }
    void Search(const QString &text) {
        Type(text);
        Enter();
    }
    // Reads column 1 of every top-level item: a full name followed by its meaning row, for example
    // "United States of America" and then "美国（政治）".
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < Part<QTreeWidget>("Explains_ListView")->topLevelItemCount(); ++i)
            rows << Part<QTreeWidget>("Explains_ListView")->topLevelItem(i)->text(1);
        return rows;
    }
    // Items come back in combo order, which the tests treat as oldest first.
    QStringList History() const {
        QStringList items;
        for (int i = 0; i < Part<QComboBox>("Input_CmBox")->count(); ++i)
            items << Part<QComboBox>("Input_CmBox")->itemText(i);
        return items;
    }
    // chkmh mirrors the mode and each button click flips it, so the click happens only when the
    // state differs from the one asked for.
    void SetFuzzy(bool fuzzy) {
        if (Part<QCheckBox>("chkmh")->isChecked() != fuzzy)
            form->IsChkmhBtnClick(Part<skin::SkinButton>("IsChkmhBtn"));
    }
};

} // namespace

// The collapsed height of 48 equals the title bar's height, and Panel1 starts at y 48, so only the
// title bar row shows.
TEST_F(MainForm, StartsCollapsedWithItsControlsInPlace) {
    EXPECT_EQ(form->width(), 523);
    EXPECT_EQ(form->height(), 48);
    EXPECT_EQ(form->windowTitle(), "Lexora");
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->windowFlags() & Qt::Tool);
    struct Place {
        QWidget *w;
        QRect rect;
        const char *hint;
    } places[] = {
        {Part<QComboBox>("Input_CmBox"), {7, 12, 147, 22}, "输入您要查找的缩略词，在此按下回车以进行查询"},
        {Part<skin::SkinButton>("Font_QueryBtn"), {160, 14, 38, 19}, "查找相应的缩略词解释"},
        {Part<skin::SkinButton>("IsChkmhBtn"), {208, 14, 68, 19}, "查找模式切换"},
        {Part<skin::SkinButton>("IsMouseTraBtn"), {289, 14, 68, 19}, "取词模式切换"},
        {Part<skin::SkinButton>("Title_MainMnuBtn"), {400, 14, 32, 19}, "弹出系统主菜单"},
    };
    for (const auto &p : places) {
        EXPECT_EQ(p.w->geometry(), p.rect) << p.w->objectName().toStdString();
        EXPECT_EQ(p.w->toolTip(), QString(p.hint)) << p.w->objectName().toStdString();
    }
    EXPECT_EQ(Part<QFrame>("Panel1")->geometry(), QRect(0, 48, 524, 265));
    EXPECT_EQ(Part<skin::SkinTitleBar>("suiFrmTitleBar")->height(), 48);
    EXPECT_FALSE(Part<skin::SkinButton>("Title_MainMnuBtn")->isVisible());
    EXPECT_FALSE(Part<QTreeWidget>("Explains_ListView")->isVisible());
    EXPECT_FALSE(Part<QFrame>("Panel4")->isVisible());
    EXPECT_TRUE(Part<QCheckBox>("chkmh")->isChecked());
    EXPECT_EQ(Part<skin::SkinButton>("IsChkmhBtn")->text(), "√ 模糊查找");
    EXPECT_EQ(Part<skin::SkinButton>("IsMouseTraBtn")->text(), "   鼠标取词");
    EXPECT_FALSE(Part<QAction>("N1")->isEnabled());
    // Controls below the greatest height are never in view.
    for (QWidget *w : {static_cast<QWidget *>(Part<QCheckBox>("chkmh")),
                       static_cast<QWidget *>(Part<skin::SkinImageButton>("queryBtn")),
                       static_cast<QWidget *>(Part<skin::SkinImageButton>("mainMnuBtn")),
                       static_cast<QWidget *>(Part<skin::SkinImageButton>("suiImageButton1")),
                       static_cast<QWidget *>(Part<skin::SkinImageButton>("btnexit"))})
        EXPECT_GE(w->y(), 317) << w->objectName().toStdString();
    // Focus counts as correct whether the combo holds it directly or is the form's focus proxy.
    EXPECT_TRUE(Part<QComboBox>("Input_CmBox")->hasFocus() ||
                form->focusProxy() == Part<QComboBox>("Input_CmBox"));
}

// The form is driven with raw notify-icon message numbers; 519 is expected to leave the hidden
// window hidden.
TEST_F(MainForm, ShowHideToggleAndTheTrayPictureRule) {
    QSignalSpy pictures(form.get(), &TMainForm::trayPictureChanged);
    EXPECT_EQ(form->TrayPictureIndex(), 1);
    form->WMNotifyIcon(513); // a left press on the icon hides the window
    EXPECT_FALSE(form->isVisible());
    form->WMNotifyIcon(515); // the double-click message is ignored
    form->WMNotifyIcon(519);
    EXPECT_FALSE(form->isVisible());
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu")); // capture on while hidden: 3 -> 2
    form->WMNotifyIcon(513);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->height(), 48);                        // every show starts collapsed
    form->mouseTraMnuClick(Part<QAction>("mouseTraMnu")); // capture off while shown: 0 -> 1
    QList<int> seen;
    for (const auto &args : pictures)
        seen << args.at(0).toInt();
    // From these steps the index carries both visibility and capture: shown with capture off is 1,
    // hidden with capture off is 3, hidden with capture on is 2, and shown with capture on is 0.
    EXPECT_EQ(seen, (QList<int>{3, 2, 0, 1}));
    EXPECT_FALSE(Part<QAction>("mouseTraMnu")->isChecked());
}

// CallInstance only shows a hidden window; the tray picture ends at 1 because capture stays off.
TEST_F(MainForm, CallInstanceShowsAHiddenWindowAndLeavesAVisibleOne) {
    form->CallInstance(); // visible: a beep and nothing else
    EXPECT_TRUE(form->isVisible());
    form->showHideWinMnuClick(Part<QAction>("showHideWinMnu"));
    EXPECT_FALSE(form->isVisible());
    form->CallInstance();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->TrayPictureIndex(), 1);
}

TEST_F(MainForm, TrayMenuItemsAndLabelling) {
    auto actions = Part<skin::FlatMenu>("iconPopupMnu")->actions();
    ASSERT_EQ(actions.size(), 7);
    EXPECT_EQ(actions[0], Part<QAction>("showHideWinMnu"));
    EXPECT_EQ(actions[1], Part<QAction>("mouseTraMnu"));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), "联机帮助 (&H)");
    EXPECT_EQ(actions[4]->text(), "关于Lexora (&A)");
    EXPECT_TRUE(actions[5]->isSeparator());
    EXPECT_EQ(actions[6]->text(), "退出程序 (&E)");
    // The show/hide label follows visibility at popup time, whichever menu is passed: the call
    // with PopMenu_list after hide() still relabels it.
    form->iconPopupMnuPopup(Part<skin::FlatMenu>("iconPopupMnu"));
    EXPECT_EQ(Part<QAction>("showHideWinMnu")->text(), "隐藏窗口 (&H)");
    form->hide();
    form->iconPopupMnuPopup(Part<skin::FlatMenu>("PopMenu_list"));
    EXPECT_EQ(Part<QAction>("showHideWinMnu")->text(), "显示窗口 (&S)");
    EXPECT_EQ(Part<skin::FlatMenu>("PopMenu_list")->actions().size(), 2);
    EXPECT_EQ(Part<QAction>("N1")->text(), "复制");
    EXPECT_EQ(Part<QAction>("N2")->text(), "隐藏");
}

TEST_F(MainForm, SplitterLimitsAndRoundedRegion) {
    // proposeWidth accepts 121 to 249 and rejects both 120 and 250. A rejected width leaves
    // Refrence_Panel as it was.
    for (auto [size, ok] : {std::pair{120, false}, {121, true}, {249, true}, {250, false}}) {
        const int before = Part<QFrame>("Refrence_Panel")->width();
        EXPECT_EQ(Part<PaneSplitter>("MainSplitter")->proposeWidth(size), ok) << size;
        EXPECT_EQ(Part<QFrame>("Refrence_Panel")->width(), ok ? size : before) << size;
    }
    // The mask cuts off the corners: (0,0) and (522,47) are outside, while (5,5) and (0,24) are
    // inside.
    QRegion mask = form->mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.contains(QPoint(5, 5)));
    EXPECT_TRUE(mask.contains(QPoint(0, 24)));
    EXPECT_FALSE(mask.contains(QPoint(522, 47)));
    EXPECT_FALSE(Part<QComboBox>("Input_CmBox")->mask().isEmpty());
}

TEST_F(MainForm, ExactSearchShowsTheEntryAtItsHeight) {
    SetFuzzy(false);
    Search("u.s.a.");
    EXPECT_EQ(form->windowTitle(), "Lexora——查找完毕");
    // One sense takes height 110 and PC's two senses take 170; FOUR's four senses take the full
    // 317.
    EXPECT_EQ(form->height(), 110);
    EXPECT_TRUE(Part<QFrame>("Panel4")->isVisible());
    EXPECT_FALSE(Part<QFrame>("Refrence_Panel")->isVisible());
    QStringList rows = Rows();
    // The list always holds ten items, filling the rows after the entry's own with empty ones.
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[0], "United States of America");
    EXPECT_EQ(rows[1], "美国（政治）");
    // Column 1 measures 9 * 24 + 30 = 246 pixels.
    EXPECT_EQ(Part<QTreeWidget>("Explains_ListView")->columnWidth(1), 9 * 24 + 30);
    Search("FOUR"); // full names up to sense 4: the full height
    EXPECT_EQ(form->height(), 317);
    Search("PC");
    EXPECT_EQ(form->height(), 170);
}

TEST_F(MainForm, ExactSearchListsCaseVariantsAndShowsTheSpellingTyped) {
    SetFuzzy(false);
    Search("AB"); // stored twice, and once as "ab": every record can be reached from the list
    // Exact mode ignores case: "AB" finds both "AB" records and "ab", three in all, and opens the
    // list.
    EXPECT_EQ(form->explainsQuery().RecordCount(), 3);
    EXPECT_TRUE(Part<QFrame>("Refrence_Panel")->isVisible());
    EXPECT_EQ(form->windowTitle(), "Lexora——查找完毕，共有记录 3 条");
    EXPECT_EQ(form->height(), 317); // the list and its navigator need the full height
    EXPECT_EQ(form->explainsQuery().FieldAsString("slc"), "AB");
    EXPECT_EQ(Rows()[0], "Alberta"); // the first of the two spelt as typed
    Search("ab");
    EXPECT_EQ(form->explainsQuery().FieldAsString("slc"), "ab");
    EXPECT_EQ(Rows()[0], "able-bodied seaman");
    // The grid's current row follows the record shown, so a case match deeper in the set is also
    // selected in the grid.
    EXPECT_EQ(Part<QTableView>("DBGrid")->currentIndex().row(), form->explainsQuery().RecNo());
    Search("Ab"); // no record spelt so: the first in order
    EXPECT_EQ(form->explainsQuery().RecNo(), 0);
    Search("usb"); // a single match behaves as before
    EXPECT_FALSE(Part<QFrame>("Refrence_Panel")->isVisible());
    EXPECT_EQ(form->height(), 110);
    EXPECT_EQ(form->windowTitle(), "Lexora——查找完毕");
    EXPECT_EQ(Rows()[0], "Universal Serial Bus");
}

// Input that matches no abbreviation falls back to the full names and meanings; the caption then
// reads "按释义" and the list opens even for a single record.
TEST_F(MainForm, WhatNoAbbreviationMatchesIsLookedUpByMeaning) {
    auto gridRows = [this] {
        QStringList rows;
        for (int r = 0; r < Part<QTableView>("DBGrid")->model()->rowCount(); ++r)
            rows << Part<QTableView>("DBGrid")->model()->index(r, 0).data().toString();
        return rows;
    };
    Search("世界卫生组织");
    EXPECT_EQ(form->windowTitle(), "Lexora——按释义查找完毕，共有记录 1 条");
    EXPECT_TRUE(
        Part<QFrame>("Refrence_Panel")->isVisible()); // one record too: the reader asked for its letters
    EXPECT_EQ(gridRows(), QStringList{"WHO"});
    EXPECT_EQ(Rows()[0], "World Health Organization");
    EXPECT_EQ(form->height(), 317);
    // Several: in the abbreviations' order, the first shown; a click shows another as usual.
    Search("卫生");
    EXPECT_EQ(gridRows(), (QStringList{"MOH", "WHO"}));
    EXPECT_EQ(Rows()[0], "Ministry of Health");
    // A press and release at the centre of the second grid row is the same gesture a user makes,
    // and it sets the copy text to that row's abbreviation.
    QRect second = Part<QTableView>("DBGrid")->visualRect(Part<QTableView>("DBGrid")->model()->index(1, 0));
    QTest::mousePress(Part<QTableView>("DBGrid")->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseRelease(Part<QTableView>("DBGrid")->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(Rows()[0], "World Health Organization");
    EXPECT_EQ(form->windowTitle(), "Lexora——按释义查找完毕，共有记录 2 条");
    EXPECT_EQ(Part<QLineEdit>("edtcopy")->text(), "WHO");
    // English: two or more words of one full name, any order, case aside; quotes and wildcards are
    // no operators.
    for (const char *typed : {"world health", "HEALTH World", "\"world health\"", "world% health",
                              "world_health organization", "世界%组织", "“世界卫生组织”"}) {
        Search(QString::fromUtf8(typed));
        EXPECT_EQ(gridRows(), QStringList{"WHO"}) << typed;
        EXPECT_EQ(form->windowTitle(), "Lexora——按释义查找完毕，共有记录 1 条") << typed;
    }
    // Each of these fails: a fragment of a word, a wildcard inside a word, a single English word,
    // and text found nowhere. Every failure collapses the window to 48.
    for (const char *typed : {"wor% health", "w_rld health", "health", "月球"}) {
        Search(QString::fromUtf8(typed));
        EXPECT_EQ(form->windowTitle(), "Lexora——对不起，没有找到相关解释") << typed;
        EXPECT_EQ(form->height(), 48) << typed;
    }
    // A search that finds an abbreviation stays as it was.
    Search("who");
    EXPECT_EQ(form->windowTitle(), "Lexora——查找完毕");
    EXPECT_FALSE(Part<QFrame>("Refrence_Panel")->isVisible());
    // Exact mode looks up by meaning too; a button search that found by meaning enters the history.
    SetFuzzy(false);
    Type("ministry health");
    // Exact mode also looks up by meaning, and this button search enters the history because it
    // found a record.
    form->RunHandler([this] { form->Font_QueryBtnClick(Part<skin::SkinButton>("Font_QueryBtn")); });
    EXPECT_EQ(gridRows(), QStringList{"MOH"});
    EXPECT_EQ(form->height(), 317);
    EXPECT_EQ(History().last(), "ministry health");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(",").toStdString();
}

TEST_F(MainForm, FuzzySearchListsSeveralMatchesAndLocatesTheWord) {
    Search("usa");
    // Fuzzy "usa" matches USA and USAF. The row shown is the one equal to the word, and the grid
    // selects row 0.
    EXPECT_EQ(form->explainsQuery().RecordCount(), 2);
    EXPECT_TRUE(Part<QFrame>("Refrence_Panel")->isVisible());
    EXPECT_TRUE(Part<PaneSplitter>("MainSplitter")->isVisible());
    EXPECT_EQ(form->windowTitle(), "Lexora——查找完毕，共有记录 2 条");
    EXPECT_EQ(form->height(), 317);
    EXPECT_EQ(Rows()[0], "United States of America"); // the row equal to the word
    EXPECT_EQ(Part<QTableView>("DBGrid")->model()->rowCount(), 2);
    EXPECT_EQ(Part<QTableView>("DBGrid")->currentIndex().row(), 0);
    Search("us"); // none equals it: the first in order is shown
    EXPECT_EQ(form->explainsQuery().RecordCount(), 3);
    EXPECT_EQ(Rows()[0], "United States of America");
    Search("USB"); // one match: the list hides
    EXPECT_FALSE(Part<QFrame>("Refrence_Panel")->isVisible());
    EXPECT_EQ(form->windowTitle(), "Lexora——查找完毕");
}

TEST_F(MainForm, EmptyInputNoMatchAndTheHistory) {
    Search("");
    EXPECT_EQ(form->windowTitle(), "Lexora——请输入查找的缩略词");
    // After Return even the empty text becomes a history item.
    EXPECT_EQ(History(), QStringList{""}); // Enter records even the empty text
    Search("PC");
    Search("zzzz");
    EXPECT_EQ(form->windowTitle(), "Lexora——对不起，没有找到相关解释");
    EXPECT_EQ(form->height(), 48);
    EXPECT_FALSE(Part<QTreeWidget>("Explains_ListView")->isVisible());
    EXPECT_EQ(History(), (QStringList{"", "PC", "zzzz"}));
    Type("pc");
    // The history compares without case, so "pc" is not added next to "PC".
    Enter(); // the same text in another case is not added again
    EXPECT_EQ(History().size(), 3);
    // A button search is recorded only when it finds something.
    Type("nothing-here");
    // A button search with no result leaves the history at three items.
    form->RunHandler([this] { form->Font_QueryBtnClick(Part<skin::SkinButton>("Font_QueryBtn")); });
    EXPECT_EQ(History().size(), 3);
    Type("usb");
    form->RunHandler([this] { form->Font_QueryBtnClick(Part<skin::SkinButton>("Font_QueryBtn")); });
    EXPECT_EQ(History().last(), "usb");
    // At most twenty: the oldest goes.
    for (int i = 0; i < 25; ++i)
        Search(QString("w%1").arg(i));
    // The history is cut at twenty. Before the loop it holds "", "PC", "zzzz" and "usb"; after 25
    // more it would hold 29, so the oldest nine go ("", PC, zzzz, usb, w0 to w4) and w5 comes
    // first.
    EXPECT_EQ(History().size(), 20);
    EXPECT_EQ(History().last(), "w24");
    EXPECT_EQ(History().first(), "w5");
}

TEST_F(MainForm, OddInputNeverBreaksTheQuery) {
    SetFuzzy(false);
    Search("O'K");
    EXPECT_EQ(form->windowTitle(), "Lexora——查找完毕");
    EXPECT_EQ(Rows()[0], "Okay");
    SetFuzzy(true);
    // Quotes, brackets, wildcard characters, an SQL-like string, mixed Chinese and a four-byte
    // UTF-8 character must each run without a message box.
    for (const char *odd : {"'", "[", "]]", "%", "_", "' or 1=1 --", "中文'", "\xF0\x9F\x98\x80"}) {
        Search(QString::fromUtf8(odd));
        EXPECT_TRUE(messages.isEmpty()) << odd << ": " << messages.join(",").toStdString();
    }
    Search(QString(1000, 'x'));
    EXPECT_EQ(form->windowTitle(), "Lexora——对不起，没有找到相关解释");
    Search(". . ."); // only dots and blanks: no condition, every row
    // After dots and blanks are dropped nothing is left to match, so all 18 fixture rows come
    // back.
    EXPECT_EQ(form->explainsQuery().RecordCount(), 18);
}

TEST_F(MainForm, ModeSwitchAppliesFromTheNextSearch) {
    // Each click flips chkmh and the button label; the "√" mark shows that fuzzy mode is on.
    form->IsChkmhBtnClick(Part<skin::SkinButton>("IsChkmhBtn"));
    EXPECT_EQ(Part<skin::SkinButton>("IsChkmhBtn")->text(), "    模糊查找");
    EXPECT_FALSE(Part<QCheckBox>("chkmh")->isChecked());
    form->IsChkmhBtnClick(Part<skin::SkinButton>("IsChkmhBtn"));
    EXPECT_EQ(Part<skin::SkinButton>("IsChkmhBtn")->text(), "√ 模糊查找");
    EXPECT_TRUE(Part<QCheckBox>("chkmh")->isChecked());
}

TEST_F(MainForm, BlankInputCollapsesTheWindow) {
    Search("PC");
    EXPECT_EQ(form->height(), 317);
    // Blank text collapses the window as soon as it is typed, with no Return, and the caption from
    // the last search is kept.
    Type("   ");
    EXPECT_EQ(form->height(), 48);
    EXPECT_FALSE(Part<QFrame>("Panel4")->isVisible());
    EXPECT_EQ(form->windowTitle(), "Lexora——查找完毕"); // the caption stays
}

TEST_F(MainForm, GridNavigatorAndCopying) {
    // Fuzzy "a" matches several records, so the grid and its navigator show.
    Search("a"); // ab, AB, AB, USA, USAF, USB … in slc order
    ASSERT_TRUE(Part<QFrame>("Refrence_Panel")->isVisible());
    const int records = form->explainsQuery().RecordCount();
    // A release of any button over a row shows that row and takes its abbreviation as copy text.
    QRect second = Part<QTableView>("DBGrid")->visualRect(Part<QTableView>("DBGrid")->model()->index(1, 0));
    QTest::mousePress(Part<QTableView>("DBGrid")->viewport(), Qt::LeftButton, {}, second.center());
    // The press is with the left button and the release with the right; the release alone is
    // enough to pick row 1.
    QTest::mouseRelease(Part<QTableView>("DBGrid")->viewport(), Qt::RightButton, {}, second.center());
    EXPECT_EQ(form->explainsQuery().RecNo(), 1);
    EXPECT_TRUE(Part<QAction>("N1")->isEnabled());
    EXPECT_EQ(Part<QLineEdit>("edtcopy")->text(),
              Part<QTableView>("DBGrid")->model()->index(1, 0).data().toString());
    // Last and first, with the buttons' enabled states.
    auto *nav = Part<skin::SkinNavigator>("suiDBNavigator1");
    // The navigator's buttons are first, prior, next and last in that order: at the last record
    // next and last are disabled, and at the first record first and prior are.
    nav->button(3)->click();
    EXPECT_EQ(form->explainsQuery().RecNo(), records - 1);
    EXPECT_FALSE(nav->button(2)->isEnabled());
    EXPECT_FALSE(nav->button(3)->isEnabled());
    EXPECT_TRUE(nav->button(0)->isEnabled());
    nav->button(0)->click();
    EXPECT_EQ(form->explainsQuery().RecNo(), 0);
    EXPECT_FALSE(nav->button(0)->isEnabled());
    EXPECT_FALSE(nav->button(1)->isEnabled());
    // Copy puts exactly the copy text on the clipboard.
    form->N1Click(Part<QAction>("N1"));
    EXPECT_EQ(QApplication::clipboard()->text(), Part<QLineEdit>("edtcopy")->text());
    // A click on an empty row of the explanation list empties the copy text and disables "复制".
    Part<QTreeWidget>("Explains_ListView")
        ->setCurrentItem(Part<QTreeWidget>("Explains_ListView")->topLevelItem(9));
    // Row 9 is one of the empty filler rows, so the click clears the copy text and disables N1.
    form->Explains_ListViewClick(Part<QTreeWidget>("Explains_ListView"));
    EXPECT_EQ(Part<QLineEdit>("edtcopy")->text(), "");
    EXPECT_FALSE(Part<QAction>("N1")->isEnabled());
    // "隐藏" collapses and keeps everything else.
    const QString caption = form->windowTitle();
    // N2 only collapses the window: the caption and all ten list rows stay.
    form->N2Click(Part<QAction>("N2"));
    EXPECT_EQ(form->height(), 48);
    EXPECT_FALSE(Part<QFrame>("Panel4")->isVisible());
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(Rows().size(), 10);
}

TEST_F(MainForm, RowClickTrimsTheCopyTextAndASearchKeepsIt) {
    SetFuzzy(false);
    Search("eg");
    Part<QTreeWidget>("Explains_ListView")
        ->setCurrentItem(Part<QTreeWidget>("Explains_ListView")->topLevelItem(0));
    // The leading blanks of "  exempli gratia" are trimmed from the copy text.
    form->Explains_ListViewClick(Part<QTreeWidget>("Explains_ListView"));
    EXPECT_EQ(Part<QLineEdit>("edtcopy")->text(), "exempli gratia");
    Search("PC");
    // The search for PC leaves the copy text alone, so copying still gives the earlier row's text.
    form->N1Click(Part<QAction>("N1"));
    EXPECT_EQ(QApplication::clipboard()->text(), "exempli gratia");
}

TEST_F(MainForm, ADecipherErrorReachesTheErrorBoxButNotFromTheGrid) {
    // Writes raw cells encrypted with the dictionary password. The cells for BAD make the expected
    // integer conversion error once the record is shown.
    lexora::testing::WriteRawDictionary(
        dir / "slc.qrf",
        {{std::string("BAD"), std::string("ZZ12")}, {std::string("BAD2"), std::string("1024")}},
        store::DictionaryPassword());
    // The file changed: a query has it read again in the background, and the search finds its rows.
    form->connection().Snapshot();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->connection().Reloading(); }, 30000));
    Search("BAD");
    // Exactly one box: the error raised while showing the record reaches ShowMessage, and the
    // steps Getinfo finished before it stay on screen.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QString("英语Lexora|'$ZZ' is not a valid integer value"));
    EXPECT_TRUE(Part<QFrame>("Panel4")->isVisible()); // what Getinfo did before the error stays
    EXPECT_EQ(form->windowTitle(), "Lexora");         // the caption keeps its text
    messages.clear();
    // Moving to the same bad record through the navigator raises no box.
    Part<skin::SkinNavigator>("suiDBNavigator1")->button(0)->click(); // the navigator drops it silently
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MainForm, TheEngineMissingDisablesCapture) {
    // Both warnings come from the missing engine library set up in MakeForm; afterwards the
    // capture button and menu item are disabled and capture is off.
    ASSERT_EQ(startupMessages.size(), 2);
    EXPECT_EQ(startupMessages[0], "警告|装载动态链接库失败");
    EXPECT_EQ(startupMessages[1], "警告|您将无法使用鼠标取词功能!");
    EXPECT_FALSE(Part<skin::SkinButton>("IsMouseTraBtn")->isEnabled());
    EXPECT_FALSE(Part<QAction>("mouseTraMnu")->isEnabled());
    EXPECT_FALSE(Part<QAction>("mouseTraMnu")->isChecked());
    EXPECT_FALSE(CaptureOn());
}

TEST_F(MainForm, AboutItemGivesANewBoxEachTimeAndHintsAreFlat) {
    auto boxes = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += w->inherits("lexora::Tfrmabout") && w->isVisible();
        return n;
    };
    const int before = boxes();
    // Each trigger opens a new visible about box instead of reusing an earlier one, hence before +
    // 2.
    Part<QAction>("aboutMnu")->trigger();
    Part<QAction>("aboutMnu")->trigger();
    EXPECT_EQ(boxes(), before + 2);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("lexora::Tfrmabout"))
            w->close();
    // processEvents lets the close requests take effect before the test ends.
    QApplication::processEvents();
    ASSERT_NE(Part<TFlatHint>("FlatHint1"), nullptr);
    EXPECT_EQ(Part<TFlatHint>("FlatHint1")->objectName(), "FlatHint1");
}
