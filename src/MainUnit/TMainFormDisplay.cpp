// Showing the current record sense by sense, and fitting the list's text column.

#include "MainUnit/TMainForm.h"

#include "MainUnit/ApplicationTitle.h"
#include "geometry/WindowGeometry.h"
#include "lookup/EntryDisplay.h"
#include "lookup/LookUp.h"
#include "skin/Pictures.h"
#include "skin/SkinTitleBar.h"
#include "text/QtText.h"

#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QTreeWidget>

namespace lexora {
namespace {

// Each badge is loaded on first request into a static slot indexed by its picture number, and the
// same QIcon is returned on later calls. picture must lie between 0 and 9, the array's ten slots.
const QIcon &Badge(int picture) {
    static std::array<QIcon, 10> badges;
    auto &icon = badges[static_cast<std::size_t>(picture)];
    if (icon.isNull())
        icon = skin::PictureIcon(QString("badge%1").arg(picture), QSize(30, 20));
    return icon;
}

} // namespace

void TMainForm::Getinfo() {
    // The list is cleared and shown before the core reads the record. That way rows arrive into an
    // empty, visible list.
    ClearExplanations();
    // 2-4. The rows, one by one, as the core reads the current record.
    ShowRecordFrame(lookup::ShowCurrentRecord(
        ADOQuery_Explains, chkmh->isChecked(), !Refrence_Panel->isHidden(),
        [this](const lookup::ExplanationRow &row) { AddExplanationRow(row); }, resultsByMeaning_));
}

void TMainForm::ClearExplanations() {
    // 1. What this step shows stays shown even when a later step fails.
    Panel4->show();
    Explains_ListView->clear();
    Explains_ListView->show();
}

void TMainForm::AddExplanationRow(const lookup::ExplanationRow &row) {
    auto *item = new QTreeWidgetItem(Explains_ListView);
    // Text and badge both go in column 1 and column 0 stays empty. ExplanationTexts reads the same
    // column back.
    item->setText(1, text::QStringFromGbk(row.text));
    item->setIcon(1, Badge(row.picture));
}

void TMainForm::ShowRecordFrame(const lookup::ShownRecord &shown) {
    // 5. The height, 6. the caption, 7. the text column.
    SetWindowHeight(shown.height);
    setWindowTitle(text::QStringFromGbk(shown.caption));
    MakeListViewColumnsAutoFixItsWidth(Explains_ListView, 1);
}

void TMainForm::MakeListViewColumnsAutoFixItsWidth(QTreeWidget *view, int column) {
    // Every cell of every top-level item is copied into GBK strings so the core can work on the
    // same text the list holds. The icon width is passed along with the rows.
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = view->topLevelItem(i);
        std::vector<std::string> cells;
        for (int c = 0; c < view->columnCount(); ++c)
            cells.push_back(text::GbkFromQString(item->text(c)));
        rows.push_back(std::move(cells));
    }
    const int imageWidth = view->iconSize().width();
    lookup::ColumnFit fit = lookup::FitColumnWidth(rows, column, imageWidth);
    // If the core returns anything other than a width, its message is shown in a plain box and the
    // column keeps its old width.
    if (fit.result != lookup::ColumnFit::Result::Width) {
        ShowMessage(MessageKind::Plain, kApplicationTitle, text::QStringFromGbk(fit.message));
        return;
    }
    // A column index past the view's column count is left alone.
    if (column < view->columnCount())
        view->setColumnWidth(column, fit.width);
}

// Reads column 1 of each row in list order, converted back to GBK. An empty list gives an empty
// vector.
std::vector<std::string> TMainForm::ExplanationTexts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < Explains_ListView->topLevelItemCount(); ++i)
        texts.push_back(text::GbkFromQString(Explains_ListView->topLevelItem(i)->text(1)));
    return texts;
}

} // namespace lexora
