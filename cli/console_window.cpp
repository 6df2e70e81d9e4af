/*
 * Adapts the window operations used by the query and download workers to the console, keeping
 * rows, marks and pending download reports under one mutex. Workers append rows for the current
 * listing and record each download's report through NoteReport. They then set its status cell, and
 * SetCellText pairs the two to print the status line and count the row. Stop and then Close narrow
 * what may still change or be printed.
 */
#include "cli/console_window.h"

#include <optional>
#include <utility>

#include "download/download_all.h"
#include "text/page_conversion.h"
#include "window/download_folder_name.h"

namespace vexa {

ConsoleWindow::ConsoleWindow(ConsoleControls controls, std::shared_ptr<ConsoleOutput> output)
    : controls_(std::move(controls)), output_(std::move(output)) {
  // The qualified name calls the free function that holds the process-wide folder name, not the
  // member override of the same name.
  vexa::ReplaceDownloadFolderName(Text(DefaultDownloadFolderName));
}

void ConsoleWindow::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
}

void ConsoleWindow::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

std::vector<PictureRow> ConsoleWindow::Rows() {
  std::lock_guard lock(mutex_);
  std::vector<PictureRow> rows;
  for (ListedRow& row : rows_.AllListed()) {
    rows.push_back(std::move(row.cells));
  }
  return rows;
}

int ConsoleWindow::RowCount() {
  std::lock_guard lock(mutex_);
  return rows_.Count();
}

RowMarks ConsoleWindow::Marks() {
  std::lock_guard lock(mutex_);
  return marks_;
}

void ConsoleWindow::NoteReport(RowId row, RowReport report) {
  std::lock_guard lock(mutex_);
  // After Close, a late report is dropped, so no line can follow it.
  if (!closed_) {
    reports_.insert_or_assign(row, std::move(report));
  }
}

ListingId ConsoleWindow::ClearPictures() {
  std::lock_guard lock(mutex_);
  // A stopped window hands out an empty ListingId instead of clearing, so the rows read before the
  // interrupt stay as they were.
  return stopped_ ? ListingId() : rows_.Clear();
}

bool ConsoleWindow::ListingEnded(ListingId listing) {
  std::lock_guard lock(mutex_);
  return !InListingLocked(listing);
}

std::stop_token ConsoleWindow::ListingEnd(ListingId listing) {
  std::lock_guard lock(mutex_);
  return rows_.ListingEnd(listing);
}

void ConsoleWindow::AppendPictures(ListingId listing, std::vector<PictureRow> rows) {
  std::lock_guard lock(mutex_);
  if (InListingLocked(listing)) {
    rows_.Append(std::move(rows));
  }
}

std::vector<ListedRow> ConsoleWindow::ListedRows() {
  std::lock_guard lock(mutex_);
  return stopped_ ? std::vector<ListedRow>() : rows_.AllListed();
}

FileNaming ConsoleWindow::FileNamingOf(RowId row) {
  std::lock_guard lock(mutex_);
  if (stopped_) {
    return {};
  }
  return {controls_.numberFileNames, rows_.Cell(row, PictureColumn::Title)};
}

bool ConsoleWindow::RowGone(RowId row) {
  std::lock_guard lock(mutex_);
  // Rows before FirstNotCleared belong to a cleared listing; after Stop, every row counts as gone.
  return stopped_ || row < rows_.FirstNotCleared();
}

std::stop_token ConsoleWindow::RowEnd(RowId row) {
  std::lock_guard lock(mutex_);
  return rows_.RowEnd(row);
}

void ConsoleWindow::SetCellText(RowId row, PictureColumn column, std::string_view text) {
  std::lock_guard lock(mutex_);
  // A row whose file was saved despite the stop still gets its line, so the lines account for
  // every picture saved. Any other change after Stop, and everything after Close, is dropped.
  const bool savedMeanwhile = column == PictureColumn::Status && text == PictureSaved;
  if (closed_ || (stopped_ && !savedMeanwhile)) {
    return;
  }
  const std::optional<int> index = rows_.SetCell(row, column, text);
  if (column != PictureColumn::Status) {
    return;
  }
  // The report is taken out even when no index comes back below, so it never lingers for a later
  // status of the same row.
  const auto noted = reports_.find(row);
  RowReport report;
  if (noted != reports_.end()) {
    report = std::move(noted->second);
    reports_.erase(noted);
  }
  // When the index is empty, nothing is printed or counted.
  if (!index) {
    return;
  }
  // The line is printed under the lock, so that none follows a Close.
  output_->Line(StatusLine(rows_.QueryCells(*index), text, {report.reason, report.tries},
                           controls_.format));
  // Any status other than PictureSaved counts as a failure under its reason: a report with reason
  // "reset" adds one to failures["reset"].
  if (text == PictureSaved) {
    ++marks_.saved;
    marks_.savedBytes += report.bytes;
  } else {
    ++marks_.failed;
    ++marks_.failures[report.reason];
  }
}

void ConsoleWindow::SetStatusText(ListingId listing, StatusPart, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (InListingLocked(listing)) {
    output_->Note(AnsiToUtf8(text));
  }
}

void ConsoleWindow::SetStatusToRowCount(ListingId listing, StatusPart,
                                        const std::function<Text(int rowCount)>& text) {
  std::lock_guard lock(mutex_);
  if (InListingLocked(listing)) {
    // The text is built from the row count under the lock, so it matches the rows at this moment.
    output_->Note(AnsiToUtf8(text(rows_.Count())));
  }
}

Text ConsoleWindow::AddressText(AddressBox box) {
  std::lock_guard lock(mutex_);
  if (stopped_) {
    return {};
  }
  return box == AddressBox::Album ? controls_.albumAddress : controls_.userPageAddress;
}

Text ConsoleWindow::DownloadFolderName() { return CurrentDownloadFolderName(); }

void ConsoleWindow::ReplaceDownloadFolderName(Text name) {
  vexa::ReplaceDownloadFolderName(std::move(name));
}

}  // namespace vexa
