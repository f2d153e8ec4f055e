/*
 * Shows the query's "slc" field as a table of one column. Refresh caches that field's index. A
 * closed query or a negative index gives no rows, so Refresh must follow every opening or closing
 * of the query.
 */
#include "MainUnit/ResultModel.h"

#include "text/QtText.h"

namespace lexora {

ResultModel::ResultModel(store::DictQuery &query, QObject *parent)
    : QAbstractTableModel(parent), query_(query) {}

void ResultModel::Refresh() {
    beginResetModel();
    slcColumn_ = query_.Active() ? query_.FieldIndex("slc") : -1;
    endResetModel();
}

int ResultModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || slcColumn_ < 0 ? 0 : query_.RecordCount();
}

int ResultModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant ResultModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || slcColumn_ < 0 || !query_.Active())
        return {};
    // The stored values are GBK bytes, turned into a QString here.
    return text::QStringFromGbk(query_.Value(index.row(), slcColumn_));
}

} // namespace lexora
