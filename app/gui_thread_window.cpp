#include "app/gui_thread_window.h"

#include <QMetaObject>
#include <QThread>

#include <utility>

#include "app/download_folder_name.h"
#include "app/main_window.h"

namespace vexa {

// A call waiting for the window's thread; done once it ran or was dropped.
struct GuiThreadWindow::PendingCall {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;

  void Finish() {
    std::lock_guard lock(mutex);
    done = true;
    finished.notify_one();
  }
};

GuiThreadWindow::GuiThreadWindow(MainWindow* window) : window_(window) {}

void GuiThreadWindow::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (const std::shared_ptr<PendingCall>& call : pending_) {
    call->Finish();
  }
  pending_.clear();
}

void GuiThreadWindow::RunOnWindowThread(std::function<void(MainWindow&)> call) {
  std::shared_ptr<PendingCall> pending;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      return;
    }
    if (QThread::currentThread() != window_->thread()) {
      pending = std::make_shared<PendingCall>();
      pending_.insert(pending);
      // Once Stop has released the caller, whose variables the call may
      // refer to, the call is dropped.
      QMetaObject::invokeMethod(
          window_,
          [this, pending, call] {
            {
              std::lock_guard callLock(mutex_);
              if (pending_.erase(pending) == 0) {
                return;
              }
            }
            call(*window_);
            pending->Finish();
          },
          Qt::QueuedConnection);
    }
  }
  if (!pending) {
    call(*window_);
    return;
  }
  std::unique_lock lock(pending->mutex);
  pending->finished.wait(lock, [&] { return pending->done; });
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
