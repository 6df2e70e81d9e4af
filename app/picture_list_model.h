// The rows of the picture list shown through Qt's model/view, so that many
// rows are inserted in one step.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "window/picture_rows.h"

namespace vexa {

// A cell's new text, for a row known by its identity.
struct CellWrite {
  RowId row;
  PictureColumn column;
  Text text;
};

class PictureListModel final : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Clear();
  void Append(std::vector<PictureRow> rows);
  std::vector<ListedRow> AllListed() const { return rows_.AllListed(); }
  RowId FirstNotCleared() const { return rows_.FirstNotCleared(); }
  // Writes the cells of the rows still listed and has the view repaint
  // them in one go; writes to rows that are gone are dropped.
  void SetCells(const std::vector<CellWrite>& writes);

 private:
  PictureRows rows_;
};

}  // namespace vexa
