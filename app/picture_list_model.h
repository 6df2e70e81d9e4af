// The rows of the picture list shown through Qt's model/view, so that many
// rows are inserted in one step.
#pragma once

#include <QAbstractTableModel>

#include <mutex>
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

  // The rows change on the window's thread alone, which therefore reads
  // them without a lock; the title of a row, and the ends of rows and
  // listings, are read from any thread.
  // Empties the list and starts its next listing: that listing's identity.
  ListingId Clear();
  ListingId Listing() const { return rows_.Listing(); }
  void Append(std::vector<PictureRow> rows);
  std::vector<ListedRow> AllListed() const { return rows_.AllListed(); }
  RowId FirstNotCleared() const { return rows_.FirstNotCleared(); }
  // From any thread, as the titles are: see PictureRows.
  std::stop_token ListingEnd(ListingId listing) const;
  std::stop_token RowEnd(RowId row) const;
  // From any thread: the title of `row`, empty once it is gone.
  Text TitleOf(RowId row) const;
  // Writes the cells of the rows still listed and has the view repaint
  // them in one go; writes to rows that are gone are dropped.
  void SetCells(const std::vector<CellWrite>& writes);

 private:
  // Held by the window's thread while it changes the rows, and by readers
  // on other threads.
  mutable std::mutex rowsMutex_;
  PictureRows rows_;
};

}  // namespace vexa
