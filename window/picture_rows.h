// The rows of the picture list, five cells of code page 936 text each and an
// identity, as the list holds them whatever shows them.
#pragma once

#include <array>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "window/window_operations.h"

namespace vexa {

class PictureRows {
 public:
  using Cells = std::array<Text, 5>;

  // The listing of a list that was never cleared.
  static constexpr ListingId kFirstListing{1};

  // Empties the list and starts the next listing: its identity. The listing
  // it ends is stopped, which wakes whatever waits or transfers for it.
  ListingId Clear();
  // The listing that the last clear started; only its rows may be appended.
  ListingId Listing() const { return listing_; }
  // Appends the rows with an empty status cell each, and new identities.
  void Append(std::vector<PictureRow> rows);
  int Count() const { return static_cast<int>(cells_.size()); }
  // A cell of the row at `index`; empty when there is no such row.
  Text Cell(int index, PictureColumn column) const;
  // The cells a query wrote into the row at `index`, which exists.
  PictureRow QueryCells(int index) const;
  // Every row with its identity and the cells a query wrote.
  std::vector<ListedRow> AllListed() const;
  // Where the row is now; nothing once it is gone.
  std::optional<int> IndexOf(RowId row) const;
  // The first identity that a clear has not taken away: rows are only ever
  // removed all at once, so every row given an identity before it is gone.
  RowId FirstNotCleared() const { return firstNotCleared_; }
  Text Cell(RowId row, PictureColumn column) const;
  // The index of the row changed; nothing, changing nothing, when it is gone.
  std::optional<int> SetCell(RowId row, PictureColumn column, std::string_view text);
  const std::vector<Cells>& All() const { return cells_; }
  // Stopped by the clear that ends `listing`; stopped already when one has.
  std::stop_token ListingEnd(ListingId listing) const;
  // Stopped by the clear that takes `row` away; stopped already when one
  // has.
  std::stop_token RowEnd(RowId row) const;

 private:
  std::vector<Cells> cells_;
  // Identities of the rows in list order, which is the order they were
  // given in, so a row is found by binary search.
  std::vector<RowId> ids_;
  RowId lastId_;
  RowId firstNotCleared_{1};
  ListingId listing_ = kFirstListing;
  // Stopped by the clear that ends `listing_`, which puts a new one here.
  std::stop_source listingEnd_;
};

}  // namespace vexa
