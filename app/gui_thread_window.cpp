#include "app/gui_thread_window.h"

#include <QMetaObject>
#include <QThread>

#include <utility>

#include "app/download_folder_name.h"
#include "app/main_window.h"

namespace vexa {

GuiThreadWindow::GuiThreadWindow(MainWindow* window)
    : window_(window),
      calls_(
          [this](std::function<void()> task) {
            // A task still queued when the window goes is dropped with it.
            QMetaObject::invokeMethod(window_, std::move(task), Qt::QueuedConnection);
          },
          [this] { return QThread::currentThread() == window_->thread(); }) {}

void GuiThreadWindow::ClearPictures() {
  RunOnWindowThread([](MainWindow& window) { window.ClearPictures(); });
}

void GuiThreadWindow::AppendPictures(std::vector<PictureRow> rows) {
  RunOnWindowThread([&](MainWindow& window) { window.AppendPictures(std::move(rows)); });
}

int GuiThreadWindow::PictureCount() {
  return Read<int>([](MainWindow& window) { return window.PictureCount(); });
}

Text GuiThreadWindow::CellText(int row, PictureColumn column) {
  return Read<Text>([=](MainWindow& window) { return window.CellText(row, column); });
}

void GuiThreadWindow::SetCellText(int row, PictureColumn column, std::string_view text) {
  RunOnWindowThread([=](MainWindow& window) { window.SetCellText(row, column, text); });
}

void GuiThreadWindow::SetStatusText(StatusPart part, std::string_view text) {
  RunOnWindowThread([=](MainWindow& window) { window.SetStatusText(part, text); });
}

Text GuiThreadWindow::AddressText(AddressBox box) {
  return Read<Text>([=](MainWindow& window) { return window.AddressText(box); });
}

bool GuiThreadWindow::NumberFileNames() {
  return Read<bool>([](MainWindow& window) { return window.NumberFileNames(); });
}

Text GuiThreadWindow::DownloadFolderName() { return CurrentDownloadFolderName(); }

void GuiThreadWindow::ReplaceDownloadFolderName(Text name) {
  vexa::ReplaceDownloadFolderName(std::move(name));
}

}  // namespace vexa
