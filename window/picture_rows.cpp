/*
 * Keeps the rows' cells, their identities and the listing state in step. Append gives each row the
 * identity after lastId_, so ids_ stays ascending and IndexOf can binary-search it. Clear stops
 * the current listing's stop source, swaps in a fresh one and records the first identity it did
 * not take away. ListingEnd and RowEnd hand out either the live source's token or one that is
 * already stopped, so work for an ended listing or a cleared row sees a stop at once.
 */
#include "window/picture_rows.h"

#include <algorithm>
#include <utility>

namespace vexa {
namespace {

// The end of every listing that has ended. Never destroyed: a detached
// worker may ask for it while the process runs its exit handlers.
std::stop_token Ended() {
  // Stopped once when created and never reset, so every token taken from it reports a stop.
  static const auto* const ended = [] {
    auto* source = new std::stop_source;
    source->request_stop();
    return source;
  }();
  return ended->get_token();
}

}  // namespace

ListingId PictureRows::Clear() {
  // Tokens already handed out stay tied to the old source; only stopping it signals them, and
  // replacing it alone would not.
  listingEnd_.request_stop();
  listingEnd_ = std::stop_source();
  cells_.clear();
  ids_.clear();
  // lastId_ is never reset, so identities keep rising across clears: after rows 1 to 5, a clear
  // sets this to 6 and RowEnd of row 3 gets the stopped token.
  firstNotCleared_ = RowId{lastId_.value + 1};
  ++listing_.value;
  return listing_;
}

void PictureRows::Append(std::vector<PictureRow> rows) {
  for (PictureRow& row : rows) {
    cells_.push_back({std::move(row.title), std::move(row.address), std::move(row.width),
                      std::move(row.height), Text()});
    ++lastId_.value;
    ids_.push_back(lastId_);
  }
}

Text PictureRows::Cell(int index, PictureColumn column) const {
  return index >= 0 && index < Count()
             ? cells_[static_cast<std::size_t>(index)][static_cast<std::size_t>(column)]
             : Text();
}

PictureRow PictureRows::QueryCells(int index) const {
  const Cells& cells = cells_[static_cast<std::size_t>(index)];
  // The index is not checked; only the four cells a query wrote are copied, leaving out the
  // status.
  return {cells[0], cells[1], cells[2], cells[3]};
}

std::vector<ListedRow> PictureRows::AllListed() const {
  std::vector<ListedRow> rows;
  rows.reserve(cells_.size());
  for (int index = 0; index < Count(); ++index) {
    rows.push_back({ids_[static_cast<std::size_t>(index)], QueryCells(index)});
  }
  return rows;
}

std::optional<int> PictureRows::IndexOf(RowId row) const {
  const auto found = std::lower_bound(ids_.begin(), ids_.end(), row);
  // Identity 0 is never given, since lastId_ is raised before each use, so it is turned away here.
  if (!row || found == ids_.end() || *found != row) {
    return std::nullopt;
  }
  return static_cast<int>(found - ids_.begin());
}

Text PictureRows::Cell(RowId row, PictureColumn column) const {
  const std::optional<int> index = IndexOf(row);
  return index ? Cell(*index, column) : Text();
}

std::stop_token PictureRows::ListingEnd(ListingId listing) const {
  // Any listing other than the current one, earlier or never given, gets the stopped token.
  return listing == listing_ ? listingEnd_.get_token() : Ended();
}

std::stop_token PictureRows::RowEnd(RowId row) const {
  return row < firstNotCleared_ ? Ended() : listingEnd_.get_token();
}

std::optional<int> PictureRows::SetCell(RowId row, PictureColumn column, std::string_view text) {
  const std::optional<int> index = IndexOf(row);
  if (index) {
    cells_[static_cast<std::size_t>(*index)][static_cast<std::size_t>(column)] = text;
  }
  return index;
}

}  // namespace vexa
