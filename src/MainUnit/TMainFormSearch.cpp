// The search: cleaning the typed word, running the query, and what the window shows of the result.

#include "MainUnit/TMainForm.h"

#include "MainUnit/PaneSplitter.h"
#include "MainUnit/ResultModel.h"
#include "lookup/LookUp.h"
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
    searchedText_ = text::GbkFromQString(Input_CmBox->currentText());
    searchedFuzzy_ = chkmh->isChecked();
    ShowLookup(searchedText_, searchedFuzzy_, origin);
}

void TMainForm::ShowLookup(const std::string &typed, bool fuzzy, QObject *origin) {
    // The look-up runs in the core; the window shows each of its steps as it happens.
    lookup::LookupSteps steps;
    steps.queryOpened = [this](bool opened) {
        resultModel_->Refresh(); // closed by a failure: the grid is empty
        if (!opened)
            suiDBNavigator1->updateState(false, true, true);
    };
    steps.cursorPlaced = [this, origin](bool list) {
        // 6-7. The row to show, and the result list for several fuzzy matches.
        MainSplitter->setVisible(list);
        Refrence_Panel->setVisible(list);
        // The grid's highlight first: a grid that gets the focus without a current row makes its first
        // row current, and that would move the query off the record just placed.
        SyncGridToCursor();
        if (origin && list && suiFrmTitleBar->isVisible() && DBGrid->isVisible())
            DBGrid->setFocus();
        // 8. Show it: the list, filled row by row.
        ClearExplanations();
    };
    steps.rowAdded = [this](const lookup::ExplanationRow &row) { AddExplanationRow(row); };
    resultsByMeaning_ = false;
    notFoundInView_ = false;
    const lookup::ShownLookup shown =
        lookup::LookUpAsShown(ADOQuery_Explains, typed, fuzzy, steps, &ByMeaning);
    // 1. Nothing typed (blanks count as typed).
    if (!shown.searched) {
        if (origin && suiFrmTitleBar->isVisible() && isVisible())
            Input_CmBox->setFocus();
        Collapse();
        setWindowTitle(text::QStringFromGbk(shown.record.caption));
        return;
    }
    SearchWord = shown.word;
    resultsByMeaning_ = shown.byMeaning;
    // 5. No match.
    if (shown.records == 0) {
        Explains_ListView->clear();
        Collapse();
        setWindowTitle(text::QStringFromGbk(shown.record.caption));
        Explains_ListView->hide();
        SyncGridToCursor();
        notFoundInView_ = true;
        return;
    }
    ShowRecordFrame(shown.record);
    // 9. A search not started from the input box enters the history once it has found something.
    if (origin && origin != Input_CmBox)
        AddToHistory(Input_CmBox, Input_CmBox->currentText(), 20);
    // 10.
    MakeListViewColumnsAutoFixItsWidth(Explains_ListView, 1);
}

void TMainForm::DictionaryReread() {
    RunHandler([this] {
        // A failed reading is reported like a failed search; the entry in view stays as it was read.
        if (!Acon.TakeReload())
            return;
        // What the window shows came from the file as it was: an entry in view, or "not found" for
        // what is still in the box. Its search runs again as it was typed, and the window stays on the
        // same record when the file still has it.
        const bool entryInView = height() > suiFrmTitleBar->height() && ADOQuery_Explains.Active() &&
                                 ADOQuery_Explains.RecordCount() > 0;
        if (!entryInView && !notFoundInView_)
            return;
        const int row = ADOQuery_Explains.RecNo();
        const std::string slc = lookup::CurrentAbbreviation(ADOQuery_Explains);
        ShowLookup(searchedText_, searchedFuzzy_, nullptr);
        const int column = ADOQuery_Explains.Active() ? ADOQuery_Explains.FieldIndex("slc") : -1;
        if (slc.empty() || column < 0 || ADOQuery_Explains.RecordCount() == 0)
            return;
        if (row < ADOQuery_Explains.RecordCount() && ADOQuery_Explains.Value(row, column) == slc) {
            if (ADOQuery_Explains.RecNo() == row)
                return;
            ADOQuery_Explains.MoveTo(row);
        } else if (lookup::CurrentAbbreviation(ADOQuery_Explains) == slc ||
                   !ADOQuery_Explains.Locate("slc", slc)) {
            return;
        }
        SyncGridToCursor();
        Getinfo();
    });
}

void TMainForm::Font_QueryBtnClick(QObject *) {
    queryBtnClick(Font_QueryBtn);
}

void TMainForm::Input_CmBoxKeyDown(QObject *, int Key) {
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return;
    // Recorded before the search runs, found or not, even when empty.
    AddToHistory(Input_CmBox, Input_CmBox->currentText(), 20);
    queryBtnClick(Input_CmBox);
}

void TMainForm::Input_CmBoxChange(QObject *) {
    notFoundInView_ = false;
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
