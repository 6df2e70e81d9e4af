/*
 * Presents PictureRows to a Qt view as a flat table of five columns. Changes run on the window's
 * thread inside Qt's reset or insert notifications, and take rowsMutex_ only around the change
 * itself. Readers on other threads therefore see either the old rows or the new ones. Reads on the
 * window's thread skip the lock.
 */
#include "app/picture_list_model.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "app/qt_text.h"

namespace vexa {
namespace {

constexpr std::array<const char*, 5> kHeaders = {"标题", "链接", "长度", "宽度", "提示"};

}  // namespace

int PictureListModel::rowCount(const QModelIndex& parent) const {
  // Only the invisible root has children, which keeps the table flat.
  return parent.isValid() ? 0 : rows_.Count();
}

int PictureListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kHeaders.size());
}

QVariant PictureListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) {
    return {};
  }
  // The column number is cast to PictureColumn in header order.
  return ToQString(rows_.Cell(index.row(), static_cast<PictureColumn>(index.column())));
}

QVariant PictureListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section >= static_cast<int>(kHeaders.size())) {
    return {};
  }
  return QString::fromUtf8(kHeaders[static_cast<std::size_t>(section)]);
}

ListingId PictureListModel::Clear() {
  beginResetModel();
  ListingId listing;
  {
    const std::lock_guard lock(rowsMutex_);
    listing = rows_.Clear();
  }
  endResetModel();
  return listing;
}

void PictureListModel::Append(std::vector<PictureRow> rows) {
  if (rows.empty()) {
    return;
  }
  // Read without the lock because only this thread changes the rows; with 3 rows and 2 appended,
  // rows 3 to 4 are announced.
  const int first = rows_.Count();
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  {
    const std::lock_guard lock(rowsMutex_);
    rows_.Append(std::move(rows));
  }
  endInsertRows();
}

Text PictureListModel::TitleOf(RowId row) const {
  const std::lock_guard lock(rowsMutex_);
  return rows_.Cell(row, PictureColumn::Title);
}

std::stop_token PictureListModel::ListingEnd(ListingId listing) const {
  const std::lock_guard lock(rowsMutex_);
  return rows_.ListingEnd(listing);
}

std::stop_token PictureListModel::RowEnd(RowId row) const {
  const std::lock_guard lock(rowsMutex_);
  return rows_.RowEnd(row);
}

void PictureListModel::SetCells(const std::vector<CellWrite>& writes) {
  // The range starts empty and grows with each write that lands in a listed row. For example,
  // writes to row 2 column 4 and row 5 column 1 give rows 2 to 5 and columns 1 to 4, repainted by
  // one signal.
  int top = rowCount();
  int bottom = -1;
  int left = columnCount();
  int right = -1;
  {
    const std::lock_guard lock(rowsMutex_);
    for (const CellWrite& write : writes) {
      if (const std::optional<int> at = rows_.SetCell(write.row, write.column, write.text)) {
        const int column = static_cast<int>(write.column);
        top = std::min(top, *at);
        bottom = std::max(bottom, *at);
        left = std::min(left, column);
        right = std::max(right, column);
      }
    }
  }
  // When every write was to a row that is gone, bottom stays -1 and no signal is sent.
  if (bottom >= 0) {
    emit dataChanged(index(top, left), index(bottom, right), {Qt::DisplayRole});
  }
}

}  // namespace vexa
