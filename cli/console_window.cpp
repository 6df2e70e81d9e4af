#include "cli/console_window.h"

#include <optional>
#include <utility>

#include "download/download_all.h"
#include "text/page_conversion.h"
#include "window/download_folder_name.h"

namespace vexa {

ConsoleWindow::ConsoleWindow(ConsoleControls controls, std::shared_ptr<ConsoleOutput> output)
    : controls_(std::move(controls)), output_(std::move(output)) {
  vexa::ReplaceDownloadFolderName(Text(DefaultDownloadFolderName));
}

void ConsoleWindow::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
}

std::vector<PictureRow> ConsoleWindow::Rows() {
  std::lock_guard lock(mutex_);
  std::vector<PictureRow> rows;
  for (int index = 0; index < rows_.Count(); ++index) {
    rows.push_back(rows_.At(index).cells);
  }
  return rows;
}

RowMarks ConsoleWindow::Marks() {
  std::lock_guard lock(mutex_);
  return marks_;
}

void ConsoleWindow::ClearPictures() {
  std::lock_guard lock(mutex_);
  if (!stopped_) {
    rows_.Clear();
  }
}

void ConsoleWindow::AppendPictures(std::vector<PictureRow> rows) {
  std::lock_guard lock(mutex_);
  if (!stopped_) {
    rows_.Append(std::move(rows));
  }
}

int ConsoleWindow::PictureCount() {
  std::lock_guard lock(mutex_);
  return stopped_ ? 0 : rows_.Count();
}

ListedRow ConsoleWindow::RowAt(int index) {
  std::lock_guard lock(mutex_);
  return stopped_ ? ListedRow() : rows_.At(index);
}

Text ConsoleWindow::CellText(RowId row, PictureColumn column) {
  std::lock_guard lock(mutex_);
  return stopped_ ? Text() : rows_.Cell(row, column);
}

void ConsoleWindow::SetCellText(RowId row, PictureColumn column, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (stopped_) {
    return;
  }
  const std::optional<int> index = rows_.SetCell(row, column, text);
  if (!index || column != PictureColumn::Status) {
    return;
  }
  // The line is printed under the lock, so that none follows a Stop.
  output_->Line(StatusLine(rows_.At(*index).cells, text, controls_.format));
  ++(text == PictureSaved ? marks_.saved : marks_.failed);
}

void ConsoleWindow::SetStatusText(StatusPart, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!stopped_) {
    output_->Note(AnsiToUtf8(text));
  }
}

void ConsoleWindow::SetStatusToRowCount(StatusPart, const std::function<Text(int rowCount)>& text) {
  std::lock_guard lock(mutex_);
  if (!stopped_) {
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

bool ConsoleWindow::NumberFileNames() {
  std::lock_guard lock(mutex_);
  return !stopped_ && controls_.numberFileNames;
}

Text ConsoleWindow::DownloadFolderName() { return CurrentDownloadFolderName(); }

void ConsoleWindow::ReplaceDownloadFolderName(Text name) {
  vexa::ReplaceDownloadFolderName(std::move(name));
}

}  // namespace vexa
