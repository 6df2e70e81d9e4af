// The rows of the picture list, five cells of code page 936 text each, as the
// list holds them whatever shows them.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "window/window_operations.h"

namespace vexa {

class PictureRows {
 public:
  using Row = std::array<Text, 5>;

  void Clear() { rows_.clear(); }
  // Appends the rows with an empty status cell each.
  void Append(std::vector<PictureRow> rows);
  int Count() const { return static_cast<int>(rows_.size()); }
  // A cell of a row that does not exist reads as empty.
  Text Cell(int row, PictureColumn column) const;
  // The four cells a query wrote; all empty when the row does not exist.
  PictureRow QueryCells(int row) const;
  // False, changing nothing, when the row does not exist.
  bool SetCell(int row, PictureColumn column, std::string_view text);
  const std::vector<Row>& All() const { return rows_; }

 private:
  bool Holds(int row) const { return row >= 0 && row < Count(); }

  std::vector<Row> rows_;
};

}  // namespace vexa
