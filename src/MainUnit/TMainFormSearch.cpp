// The search: cleaning the typed word, running the query, and what the window shows of the result.

#include "MainUnit/TMainForm.h"

#include "MainUnit/PaneSplitter.h"
#include "MainUnit/ResultModel.h"
#include "lookup/EntryDisplay.h"
#include "lookup/Search.h"
#include "lookup/SearchText.h"
#include "skin/SkinButton.h"
#include "skin/SkinNavigator.h"
#include "skin/SkinTitleBar.h"
#include "text/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QTableView>
#include <QTreeWidget>

namespace lexora {
namespace {

// The history holds a text once, compared without regard to case; the oldest item goes first.
void AddToHistory(QComboBox *box, const QString &text, int keepAtMost) {
    if (box->findText(text, Qt::MatchFixedString) >= 0)
        return;
    while (box->count() >= keepAtMost)
        box->removeItem(0);
    // Adding an item must not change what is being edited.
    const QString editing = box->currentText();
    box->addItem(text);
    box->setEditText(editing);
}

} // namespace

void TMainForm::queryBtnClick(QObject *origin) {
    const QString typed = Input_CmBox->currentText();
    // 1. Nothing typed (blanks count as typed).
    if (typed.isEmpty()) {
        if (suiFrmTitleBar->isVisible() && isVisible())
            Input_CmBox->setFocus();
        Collapse();
        setWindowTitle(text::QStringFromGbk(lookup::EmptyInputCaption()));
        return;
    }
    // 2-4. The word, the query, the count.
    SearchWord = lookup::TrimSearchWord(text::GbkFromQString(typed));
    const bool fuzzy = chkmh->isChecked();
    int records = 0;
    try {
        records = lookup::OpenSearchQuery(ADOQuery_Explains, SearchWord, fuzzy);
    } catch (...) {
        resultModel_->Refresh(); // the query is closed: the grid is empty
        suiDBNavigator1->updateState(false, true, true);
        throw;
    }
    resultModel_->Refresh();
    // 5. No match.
    if (records == 0) {
        Explains_ListView->clear();
        Collapse();
        setWindowTitle(text::QStringFromGbk(lookup::NotFoundCaption()));
        Explains_ListView->hide();
        SyncGridToCursor();
        return;
    }
    // 6-7. The row to show, and the result list for several fuzzy matches.
    const bool list = lookup::PlaceSearchCursor(ADOQuery_Explains, SearchWord, fuzzy);
    MainSplitter->setVisible(list);
    Refrence_Panel->setVisible(list);
    if (list && suiFrmTitleBar->isVisible() && DBGrid->isVisible())
        DBGrid->setFocus();
    SyncGridToCursor();
    // 8. Show it.
    Getinfo();
    // 9. A search not started from the input box enters the history once it has found something.
    if (origin != Input_CmBox)
        AddToHistory(Input_CmBox, Input_CmBox->currentText(), 20);
    // 10.
    MakeListViewColumnsAutoFixItsWidth(Explains_ListView, 1);
}

void TMainForm::Font_QueryBtnClick(QObject *) { queryBtnClick(Font_QueryBtn); }

void TMainForm::Input_CmBoxKeyDown(QObject *, int Key) {
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return;
    // Recorded before the search runs, found or not, even when empty.
    AddToHistory(Input_CmBox, Input_CmBox->currentText(), 20);
    queryBtnClick(Input_CmBox);
}

void TMainForm::Input_CmBoxChange(QObject *) {
    if (text::TrimControl(text::GbkFromQString(Input_CmBox->currentText())).empty())
        Collapse();
}

void TMainForm::IsChkmhBtnClick(QObject *) {
    IsChkmhBtn->setText(IsChkmhBtn->text() == "√ 模糊查找" ? "    模糊查找" : "√ 模糊查找");
    if (Input_CmBox->isVisible())
        Input_CmBox->setFocus();
    chkmh->setChecked(!chkmh->isChecked());
}

} // namespace lexora
