// The result list (grid and navigator over the one query cursor), the copy text and the list menu.

#include "MainUnit/TMainForm.h"

#include "MainUnit/ApplicationTitle.h"
#include "MainUnit/ResultModel.h"
#include "skin/FlatMenu.h"
#include "skin/SkinButton.h"
#include "skin/SkinNavigator.h"
#include "skin/SkinTitleBar.h"
#include "text/QtText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTableView>
#include <QTreeWidget>

namespace lexora {

// Every widget pointer is dereferenced here, so the layout must have found them all first.
void TMainForm::ConnectLookup() {
    resultModel_ = new ResultModel(ADOQuery_Explains, this);
    DBGrid->setModel(resultModel_);
    DBGrid->setColumnWidth(0, 130);
    // The grid's highlight is the query's cursor: moving one moves the other.
    connect(DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // syncingGrid_ stops the row change that SyncGridToCursor makes from moving the
                // query back. An invalid index or a closed query is ignored.
                if (syncingGrid_ || !current.isValid() || !ADOQuery_Explains.Active())
                    return;
                ADOQuery_Explains.MoveTo(current.row());
                suiDBNavigator1->updateState(true, ADOQuery_Explains.Bof(), ADOQuery_Explains.Eof());
            });
    connect(suiDBNavigator1, &skin::SkinNavigator::buttonClicked, this, [this](int button) {
        if (!ADOQuery_Explains.Active())
            return;
        // Buttons 0, 1 and 2 move to the first, prior and next record. Any other index moves to
        // the last.
        switch (button) {
        case 0:
            ADOQuery_Explains.First();
            break;
        case 1:
            ADOQuery_Explains.Prior();
            break;
        case 2:
            ADOQuery_Explains.Next();
            break;
        default:
            ADOQuery_Explains.Last();
            break;
        }
        // The grid's highlight follows the cursor first, then the record is shown.
        SyncGridToCursor();
        suiDBNavigator1Click(suiDBNavigator1, button);
    });
    // Mouse releases on both viewports, and key presses on the combo box and its line edit, are
    // routed to eventFilter.
    DBGrid->viewport()->installEventFilter(this);
    Explains_ListView->viewport()->installEventFilter(this);
    Input_CmBox->installEventFilter(this);
    if (Input_CmBox->lineEdit())
        Input_CmBox->lineEdit()->installEventFilter(this);
    connect(Input_CmBox, &QComboBox::editTextChanged, this, [this] { Input_CmBoxChange(Input_CmBox); });
    // The two query buttons run inside RunHandler, so an error they throw ends in an error box.
    // The other bindings here do not.
    connect(Font_QueryBtn, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Font_QueryBtnClick(Font_QueryBtn); }); });
    connect(queryBtn, &QToolButton::clicked, this,
            [this] { RunHandler([this] { queryBtnClick(queryBtn); }); });
    connect(IsChkmhBtn, &QPushButton::clicked, this, [this] { IsChkmhBtnClick(IsChkmhBtn); });
    connect(N1, &QAction::triggered, this, [this] { N1Click(N1); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(N2); });
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    // A release of any button on the grid counts as a grid click. On the list, only the left
    // button does.
    if (event->type() == QEvent::MouseButtonRelease && watched == DBGrid->viewport()) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        DBGridMouseUp(DBGrid, mouse->button());
    } else if (event->type() == QEvent::MouseButtonRelease && watched == Explains_ListView->viewport()) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            Explains_ListViewClick(Explains_ListView);
    } else if (event->type() == QEvent::KeyPress &&
               (watched == Input_CmBox || watched == Input_CmBox->lineEdit())) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            RunHandler([this, k = key->key()] { Input_CmBoxKeyDown(Input_CmBox, k); });
            return true; // handled here; the box would only re-select its text
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::SyncGridToCursor() {
    // syncingGrid_ is set while the grid moves, so the currentRowChanged handler does not move the
    // query in turn. A closed query gives row -1, which clears the selection.
    syncingGrid_ = true;
    const int row = ADOQuery_Explains.Active() ? ADOQuery_Explains.RecNo() : -1;
    if (row >= 0) {
        QModelIndex index = resultModel_->index(row, 0);
        DBGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
        DBGrid->scrollTo(index);
    } else {
        DBGrid->selectionModel()->clear();
    }
    syncingGrid_ = false;
    // Navigator state is refreshed last and reflects the cursor's final position, or a closed
    // query.
    suiDBNavigator1->updateState(ADOQuery_Explains.Active(), ADOQuery_Explains.Bof(),
                                 ADOQuery_Explains.Eof());
}

void TMainForm::TakeCurrentRecord(QObject *) {
    // Any error is dropped without a word; what was done before it stays done.
    try {
        Getinfo();
        edtcopy->clear();
        // The copy text is the record's slc field with control characters trimmed. N1 is enabled
        // only when that text is not empty.
        edtcopy->setText(text::QStringFromGbk(text::TrimControl(ADOQuery_Explains.FieldAsString("slc"))));
        N1->setEnabled(!edtcopy->text().isEmpty());
    } catch (...) {
    }
}

void TMainForm::DBGridMouseUp(QObject *Sender, Qt::MouseButton) {
    // Releases that land on rows move the cursor through currentRowChanged before this runs.
    SyncGridToCursor(); // a release below the last row keeps the current record
    TakeCurrentRecord(Sender);
}

void TMainForm::suiDBNavigator1Click(QObject *Sender, int) {
    TakeCurrentRecord(Sender);
}

void TMainForm::Explains_ListViewClick(QObject *) {
    try {
        edtcopy->clear();
        QTreeWidgetItem *focused = Explains_ListView->currentItem();
        if (!focused)
            return; // no row holds the focus: the copy text stays empty and "复制" as it was
        // Column 1 of the focused row is trimmed the same way as slc. Errors are swallowed, as in
        // TakeCurrentRecord.
        edtcopy->setText(text::QStringFromGbk(text::TrimControl(text::GbkFromQString(focused->text(1)))));
        N1->setEnabled(!edtcopy->text().isEmpty());
    } catch (...) {
    }
}

void TMainForm::N1Click(QObject *) {
    // Selecting all first makes selectedText the whole copy text, which then goes to the system
    // clipboard.
    edtcopy->selectAll();
    QApplication::clipboard()->setText(edtcopy->selectedText(), QClipboard::Clipboard);
}

void TMainForm::N2Click(QObject *) {
    Collapse();
}

// Only std::exception is caught here; anything else passes on. The message comes from what() read
// as UTF-8.
void TMainForm::RunHandler(const std::function<void()> &handler) {
    try {
        handler();
    } catch (const std::exception &e) {
        // One error box at a time: an error that comes while one is open (a timer's search under it)
        // is not stacked on top of it.
        if (errorBoxOpen_)
            return;
        errorBoxOpen_ = true;
        // The guard resets errorBoxOpen_ when the catch block ends, even if ShowMessage throws, so
        // a later error can open its box.
        struct Closed {
            bool &open;
            ~Closed() { open = false; }
        } closed{errorBoxOpen_};
        ShowMessage(MessageKind::Error, kApplicationTitle, QString::fromUtf8(e.what()));
    }
}

} // namespace lexora
