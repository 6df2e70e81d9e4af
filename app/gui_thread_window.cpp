#include "app/gui_thread_window.h"

#include <QMetaObject>

#include <thread>
#include <utility>

#include "app/main_window.h"
#include "window/download_folder_name.h"

namespace vexa {

namespace {

// Worker calls run in one turn of the window's event loop.
constexpr int kCallsPerTurn = 64;

}  // namespace

GuiThreadWindow::GuiThreadWindow(MainWindow* window)
    : window_(window),
      calls_([this](std::function<void()> call) { Post(std::move(call)); },
             // Asking Qt which thread this is would make it adopt a worker's
             // thread, with data freed when the worker ends, possibly after
             // Qt itself is gone; the window's thread is told apart by id.
             [windowThread = std::this_thread::get_id()] {
               return std::this_thread::get_id() == windowThread;
             }) {}

void GuiThreadWindow::Post(std::function<void()> call) {
  std::lock_guard lock(queueMutex_);
  queue_.push_back(std::move(call));
  if (!std::exchange(turnAsked_, true)) {
    // Dropped with the window if it goes first; Stop has then released
    // every caller.
    QMetaObject::invokeMethod(window_, [this] { RunQueuedCalls(); }, Qt::QueuedConnection);
  }
}

void GuiThreadWindow::RunQueuedCalls() {
  for (int ran = 0; ran < kCallsPerTurn; ++ran) {
    std::function<void()> call;
    {
      std::lock_guard lock(queueMutex_);
      if (queue_.empty()) {
        turnAsked_ = false;
        return;
      }
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    call();
  }
  QMetaObject::invokeMethod(window_, [this] { RunQueuedCalls(); }, Qt::QueuedConnection);
}

void GuiThreadWindow::ClearPictures() {
  RunOnWindowThread([](MainWindow& window) { window.ClearPictures(); });
}

void GuiThreadWindow::AppendPictures(std::vector<PictureRow> rows) {
  RunOnWindowThread([&](MainWindow& window) { window.AppendPictures(std::move(rows)); });
}

int GuiThreadWindow::PictureCount() {
  return Read<int>([](MainWindow& window) { return window.PictureCount(); });
}

ListedRow GuiThreadWindow::RowAt(int index) {
  return Read<ListedRow>([=](MainWindow& window) { return window.RowAt(index); });
}

Text GuiThreadWindow::CellText(RowId row, PictureColumn column) {
  return Read<Text>([=](MainWindow& window) { return window.CellText(row, column); });
}

void GuiThreadWindow::SetCellText(RowId row, PictureColumn column, std::string_view text) {
  RunOnWindowThread([=](MainWindow& window) { window.SetCellText(row, column, text); });
}

void GuiThreadWindow::SetStatusText(StatusPart part, std::string_view text) {
  RunOnWindowThread([=](MainWindow& window) { window.SetStatusText(part, text); });
}

void GuiThreadWindow::SetStatusToRowCount(StatusPart part,
                                          const std::function<Text(int rowCount)>& text) {
  RunOnWindowThread(
      [&](MainWindow& window) { window.SetStatusText(part, text(window.PictureCount())); });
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
