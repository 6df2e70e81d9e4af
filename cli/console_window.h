// The window's operations on a console: the rows are kept in memory, the
// status bar's texts become notes, every status a download writes into a
// row becomes a line of results, and the check box is an option. Workers
// share it with the program's thread, all under one lock; once Stop has run,
// every call does nothing and reads as empty, as after the window closed,
// but for the line of a picture saved meanwhile, until Close.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/console_output.h"
#include "cli/output_lines.h"
#include "download/download_all.h"
#include "window/picture_rows.h"
#include "window/window_operations.h"

namespace vexa {

// What the console shows in place of the window's controls.
struct ConsoleControls {
  Text albumAddress;
  Text userPageAddress;
  bool numberFileNames = false;
  LineFormat format = LineFormat::Tabs;
};

// How many rows a download has marked so far, the bytes of the pictures
// saved, and the failed rows by their reasons.
struct RowMarks {
  int saved = 0;
  int failed = 0;
  std::uint64_t savedBytes = 0;
  std::map<std::string, int> failures;
};

class ConsoleWindow final : public WindowOperations {
 public:
  // Names the download folder "图集", as the window does when it is made.
  ConsoleWindow(ConsoleControls controls, std::shared_ptr<ConsoleOutput> output);

  // For an interrupt: later calls do nothing and read as empty. A worker
  // that had its file's name before the stop may still save the file; its
  // line is printed, so that the lines tell every picture saved.
  void Stop();
  // Once the workers have stopped or been given up: nothing more is printed.
  void Close();
  // The rows as they are now, and how many there are.
  std::vector<PictureRow> Rows();
  int RowCount();
  RowMarks Marks();
  // How the download of `row` ended, for the line its status prints next.
  void NoteReport(RowId row, RowReport report);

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

 private:
  // Under the lock: whether what `listing` gives may still change anything.
  bool InListingLocked(ListingId listing) const { return !stopped_ && listing == rows_.Listing(); }

  const ConsoleControls controls_;
  const std::shared_ptr<ConsoleOutput> output_;
  std::mutex mutex_;
  bool stopped_ = false;
  bool closed_ = false;
  PictureRows rows_;
  RowMarks marks_;
  // Reports noted for rows whose status is yet to be set.
  std::map<RowId, RowReport> reports_;
};

}  // namespace vexa
