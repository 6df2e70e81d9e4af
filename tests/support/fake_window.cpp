#include "tests/support/fake_window.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vexa::testing_support {

// Callers must hold mutex_; the notify wakes WaitUntil, which checks its predicate against the log
// again.
void FakeWindow::Record(std::string entry) {
  log_.push_back(std::move(entry));
  changed_.notify_all();
}

ListingId FakeWindow::ClearPictures() {
  std::lock_guard lock(mutex_);
  const ListingId listing = rows_.Clear();
  Record("clear");
  return listing;
}

// A listing has ended once a later ClearPictures has made a different listing the current one.
bool FakeWindow::ListingEnded(ListingId listing) {
  std::lock_guard lock(mutex_);
  return listing != rows_.Listing();
}

std::stop_token FakeWindow::ListingEnd(ListingId listing) {
  std::lock_guard lock(mutex_);
  return rows_.ListingEnd(listing);
}

// Needs mutex_ held. For example, appending 3 rows to an old listing logs "dropped append 3" and
// returns false.
bool FakeWindow::InListingLocked(ListingId listing, const std::string& what) {
  if (listing == rows_.Listing()) {
    return true;
  }
  Record("dropped " + what);
  return false;
}

void FakeWindow::AppendPictures(ListingId listing, std::vector<PictureRow> rows) {
  std::lock_guard lock(mutex_);
  for (const PictureRow& row : rows) {
    // Titles are kept before the listing check, so the titles of dropped appends are recorded too.
    appendedTitles_.push_back(row.title);
  }
  if (InListingLocked(listing, "append " + std::to_string(rows.size()))) {
    AppendLocked(std::move(rows));
  }
}

// Appends without any listing check.
void FakeWindow::AppendPictures(std::vector<PictureRow> rows) {
  std::lock_guard lock(mutex_);
  AppendLocked(std::move(rows));
}

void FakeWindow::AppendLocked(std::vector<PictureRow> rows) {
  const std::size_t count = rows.size();
  rows_.Append(std::move(rows));
  Record("append " + std::to_string(count));
}

std::vector<ListedRow> FakeWindow::ListedRows() {
  std::lock_guard lock(mutex_);
  return rows_.AllListed();
}

FileNaming FakeWindow::FileNamingOf(RowId row) {
  std::lock_guard lock(mutex_);
  return {numberFileNames_, rows_.Cell(row, PictureColumn::Title)};
}

bool FakeWindow::RowGone(RowId row) {
  std::lock_guard lock(mutex_);
  // Rows whose ids come before the first row not cleared were removed by a clear.
  return row < rows_.FirstNotCleared();
}

std::stop_token FakeWindow::RowEnd(RowId row) {
  std::lock_guard lock(mutex_);
  return rows_.RowEnd(row);
}

void FakeWindow::SetCellText(RowId row, PictureColumn column, std::string_view text) {
  std::lock_guard lock(mutex_);
  // Logs "cell <index> <column number>" only when rows_ reports a row index for the change.
  if (const std::optional<int> index = rows_.SetCell(row, column, text)) {
    Record("cell " + std::to_string(*index) + " " + std::to_string(static_cast<int>(column)));
  }
}

void FakeWindow::SetStatusText(ListingId listing, StatusPart part, std::string_view text) {
  std::lock_guard lock(mutex_);
  SetStatusLocked(listing, part, text);
}

void FakeWindow::SetStatusToRowCount(ListingId listing, StatusPart part,
                                     const std::function<Text(int rowCount)>& text) {
  std::lock_guard lock(mutex_);
  // The callback runs under the lock, with the row count at the moment of the call.
  SetStatusLocked(listing, part, text(rows_.Count()));
}

void FakeWindow::SetStatusLocked(ListingId listing, StatusPart part, std::string_view text) {
  const std::string what = "status " + std::to_string(static_cast<int>(part));
  if (InListingLocked(listing, what)) {
    status_[static_cast<std::size_t>(part)] = text;
    Record(what);
  }
}

Text FakeWindow::AddressText(AddressBox box) {
  std::lock_guard lock(mutex_);
  // Slot 0 holds the album box and slot 1 holds every other box; SetAddress uses the same split.
  return addresses_[box == AddressBox::Album ? 0 : 1];
}

Text FakeWindow::DownloadFolderName() {
  std::lock_guard lock(mutex_);
  return folderName_;
}

void FakeWindow::ReplaceDownloadFolderName(Text name) {
  std::lock_guard lock(mutex_);
  folderName_ = std::move(name);
  Record("folder");
}

void FakeWindow::SetAddress(AddressBox box, Text address) {
  std::lock_guard lock(mutex_);
  addresses_[box == AddressBox::Album ? 0 : 1] = std::move(address);
}

void FakeWindow::SetNumberFileNames(bool checked) {
  std::lock_guard lock(mutex_);
  numberFileNames_ = checked;
}

std::vector<FakeWindow::Row> FakeWindow::Rows() {
  std::lock_guard lock(mutex_);
  return rows_.All();
}

std::vector<Text> FakeWindow::AppendedTitles() {
  std::lock_guard lock(mutex_);
  return appendedTitles_;
}

Text FakeWindow::Status(StatusPart part) {
  std::lock_guard lock(mutex_);
  return status_[static_cast<std::size_t>(part)];
}

std::vector<std::string> FakeWindow::Log() {
  std::lock_guard lock(mutex_);
  return log_;
}

void FakeWindow::WaitUntil(const std::function<bool(const std::vector<std::string>& log)>& done) {
  std::unique_lock lock(mutex_);
  // The predicate is checked under the lock before any wait, so a condition that already holds
  // returns at once.
  changed_.wait(lock, [&] { return done(log_); });
}

long CountEntries(const std::vector<std::string>& log, const std::string& entry) {
  // Counts entries that equal `entry` exactly, so "append 3" does not count "dropped append 3".
  return std::count(log.begin(), log.end(), entry);
}

}  // namespace vexa::testing_support
