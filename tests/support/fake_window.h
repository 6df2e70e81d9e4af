// The window's operations without a window, for the worker tests: a list of
// rows, two status texts, two address boxes, the check box and the download
// folder name, all guarded by one lock as the window's thread would.
#pragma once

#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "window/picture_rows.h"
#include "window/window_operations.h"

namespace vexa::testing_support {

class FakeWindow final : public WindowOperations {
 public:
  using Row = PictureRows::Cells;

  ListingId ClearPictures() override;
  bool ListingEnded(ListingId listing) override;
  std::stop_token ListingEnd(ListingId listing) override;
  void AppendPictures(ListingId listing, std::vector<PictureRow> rows) override;
  std::vector<ListedRow> ListedRows() override;
  FileNaming FileNamingOf(RowId row) override;
  bool RowGone(RowId row) override;
  std::stop_token RowEnd(RowId row) override;
  void SetCellText(RowId row, PictureColumn column, std::string_view text) override;
  void SetStatusText(ListingId listing, StatusPart part, std::string_view text) override;
  void SetStatusToRowCount(ListingId listing, StatusPart part,
                           const std::function<Text(int rowCount)>& text) override;
  Text AddressText(AddressBox box) override;
  Text DownloadFolderName() override;
  void ReplaceDownloadFolderName(Text name) override;

  // Set-up and inspection from the test's thread.
  // Appends rows in the list's listing as it is, for tests that list rows
  // without a query.
  void AppendPictures(std::vector<PictureRow> rows);
  void SetAddress(AddressBox box, Text address);
  void SetNumberFileNames(bool checked);
  std::vector<Row> Rows();
  // The title of every row a query handed over, in order, cleared or not,
  // and dropped or not.
  std::vector<Text> AppendedTitles();
  Text Status(StatusPart part);
  // One line per operation that changed the window, in order: "clear",
  // "append N", "status 0", "status 1", "cell R C" (R the row's index then),
  // "folder"; and for what an ended listing gave, which changed nothing,
  // "dropped append N", "dropped status 0" and "dropped status 1".
  std::vector<std::string> Log();
  // Blocks until `done` holds for the log; re-checked after every change.
  void WaitUntil(const std::function<bool(const std::vector<std::string>& log)>& done);

 private:
  void Record(std::string entry);
  // Whether `listing` is the list's; records what it drops otherwise.
  bool InListingLocked(ListingId listing, const std::string& what);
  void AppendLocked(std::vector<PictureRow> rows);
  void SetStatusLocked(ListingId listing, StatusPart part, std::string_view text);

  std::mutex mutex_;
  std::condition_variable changed_;
  PictureRows rows_;
  std::array<Text, 2> status_;
  std::array<Text, 2> addresses_;
  bool numberFileNames_ = false;
  Text folderName_;
  std::vector<std::string> log_;
  std::vector<Text> appendedTitles_;
};

// How many entries of `log` are exactly `entry`.
long CountEntries(const std::vector<std::string>& log, const std::string& entry);

}  // namespace vexa::testing_support
