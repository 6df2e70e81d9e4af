#include "app/picture_list_model.h"

#include <utility>

#include "app/qt_text.h"

namespace vexa {
namespace {

constexpr std::array<const char*, 5> kHeaders = {"标题", "链接", "长度", "宽度", "提示"};

}  // namespace

int PictureListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PictureListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant PictureListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) {
    return {};
  }
  return ToQString(rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())]);
}

QVariant PictureListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      section >= kColumnCount) {
    return {};
  }
  return QString::fromUtf8(kHeaders[static_cast<std::size_t>(section)]);
}

void PictureListModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void PictureListModel::Append(std::vector<PictureRow> rows) {
  if (rows.empty()) {
    return;
  }
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  rows_.reserve(rows_.size() + rows.size());
  for (PictureRow& row : rows) {
    rows_.push_back({std::move(row.title), std::move(row.address), std::move(row.width),
                     std::move(row.height), Text()});
  }
  endInsertRows();
}

Text PictureListModel::Cell(int row, PictureColumn column) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) {
    return {};
  }
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void PictureListModel::SetCell(int row, PictureColumn column, std::string_view text) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) {
    return;
  }
  rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
  const QModelIndex changed = index(row, static_cast<int>(column));
  emit dataChanged(changed, changed, {Qt::DisplayRole});
}

}  // namespace vexa
