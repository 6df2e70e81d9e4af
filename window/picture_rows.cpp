#include "window/picture_rows.h"

#include <utility>

namespace vexa {

void PictureRows::Append(std::vector<PictureRow> rows) {
  for (PictureRow& row : rows) {
    rows_.push_back({std::move(row.title), std::move(row.address), std::move(row.width),
                     std::move(row.height), Text()});
  }
}

Text PictureRows::Cell(int row, PictureColumn column) const {
  return Holds(row) ? rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
                    : Text();
}

PictureRow PictureRows::QueryCells(int row) const {
  if (!Holds(row)) {
    return {};
  }
  const Row& cells = rows_[static_cast<std::size_t>(row)];
  return {cells[0], cells[1], cells[2], cells[3]};
}

bool PictureRows::SetCell(int row, PictureColumn column, std::string_view text) {
  if (!Holds(row)) {
    return false;
  }
  rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
  return true;
}

}  // namespace vexa
