#pragma once
// The result grid's view of the result query: one column, the abbreviation of every record.

#include "store/DictQuery.h"

#include <QAbstractTableModel>

namespace lexora {

class ResultModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ResultModel(store::DictQuery &query, QObject *parent = nullptr);
    // The query was opened or closed: the grid shows its records anew.
    void Refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  private:
    store::DictQuery &query_;
    int slcColumn_ = -1;
};

} // namespace lexora
