// The window's operations for worker threads: each call is carried out on
// the window's thread and has completed when it returns. Workers share it
// with the window and may call it after the window has gone: once Stop has
// run, every call does nothing and reads as empty.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "window/window_operations.h"

namespace vexa {

class MainWindow;

class GuiThreadWindow final : public WindowOperations {
 public:
  // Made on the window's thread.
  explicit GuiThreadWindow(MainWindow* window);

  // For the program's exit: wakes every worker waiting for a call and turns
  // later calls into no-ops, so the window can be destroyed.
  void Stop();

  void ClearPictures() override;
  void AppendPictures(std::vector<PictureRow> rows) override;
  int PictureCount() override;
  Text CellText(int row, PictureColumn column) override;
  void SetCellText(int row, PictureColumn column, std::string_view text) override;
  void SetStatusText(StatusPart part, std::string_view text) override;
  Text AddressText(AddressBox box) override;
  bool NumberFileNames() override;
  Text DownloadFolderName() override;
  void ReplaceDownloadFolderName(Text name) override;

 private:
  struct PendingCall;

  // Runs `call` with the window on the window's thread and waits for it;
  // does nothing once stopped.
  void RunOnWindowThread(std::function<void(MainWindow&)> call);

  // Runs `read` on the window's thread; the empty value once stopped.
  template <typename Result>
  Result Read(std::function<Result(MainWindow&)> read) {
    Result result{};
    RunOnWindowThread([&](MainWindow& window) { result = read(window); });
    return result;
  }

  // Valid until Stop, which the window runs before it goes.
  MainWindow* const window_;
  std::mutex mutex_;
  bool stopped_ = false;
  std::set<std::shared_ptr<PendingCall>> pending_;
};

}  // namespace vexa
