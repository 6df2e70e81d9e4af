// The window's operations for worker threads: each call is carried out on
// the window's thread and has completed when it returns, but for cell
// writes, which are gathered and carried out soon after, and for what names
// a file, whether a row is gone or a listing has ended, and their ends, which
// are answered at once. Workers
// share it with the window and may call it after the window has gone: once
// Stop has run, every call does nothing and reads as empty.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "app/picture_list_model.h"
#include "window/window_operations.h"
#include "window/window_thread_calls.h"

namespace vexa {

class MainWindow;

class GuiThreadWindow final : public WindowOperations {
 public:
  // Made on the window's thread.
  explicit GuiThreadWindow(MainWindow* window);

  // For the program's exit, before the window goes: wakes every worker
  // waiting for a call and turns later calls into no-ops.
  void Stop();

  // On the window's thread, whenever the check box "异形字" changes.
  void NoteNumberedNames(bool numbered);

  // On the window's thread: true when every call and cell write that
  // workers made has been carried out.
  bool Settled();

  ListingId ClearPictures() override;
  bool ListingEnded(ListingId listing) override;
  std::stop_token ListingEnd(ListingId listing) override;
  void AppendPictures(ListingId listing, std::vector<PictureRow> rows) override;
  std::vector<ListedRow> ListedRows() override;
  // Answered at once, without waiting for the window's thread: the check
  // box as its last change left it, and the title as the list holds it.
  FileNaming FileNamingOf(RowId row) override;
  bool RowGone(RowId row) override;
  std::stop_token RowEnd(RowId row) override;
  // Returns at once: the write reaches the list soon after, with the others
  // made meanwhile, in one repaint.
  void SetCellText(RowId row, PictureColumn column, std::string_view text) override;
  void SetStatusText(ListingId listing, StatusPart part, std::string_view text) override;
  void SetStatusToRowCount(ListingId listing, StatusPart part,
                           const std::function<Text(int rowCount)>& text) override;
  Text AddressText(AddressBox box) override;
  Text DownloadFolderName() override;
  void ReplaceDownloadFolderName(Text name) override;

 private:
  void RunOnWindowThread(const std::function<void(MainWindow&)>& call) {
    calls_.Run([&] { call(*window_); });
  }

  // Runs `call` on the window's thread when `listing` is the list's there
  // and then, and drops it when a clear has ended that listing.
  void RunInListing(ListingId listing, const std::function<void(MainWindow&)>& call);

  // Runs `read` on the window's thread; the empty value once stopped.
  template <typename Result>
  Result Read(const std::function<Result(MainWindow&)>& read) {
    Result result{};
    calls_.Run([&] { result = read(*window_); });
    return result;
  }

  // Queues a worker's call for the window's thread.
  void Post(std::function<void()> call);
  // On the window's thread: the cell writes made since the last time.
  std::vector<CellWrite> TakeCellWrites();
  // On the window's thread: applies the cell writes made since the last
  // time, or has them applied once the spacing since then has passed.
  void ApplyCellWrites();
  // On the window's thread: runs a few queued calls, and leaves the rest to
  // the next turn of the event loop, so that painting and input get theirs
  // while a thousand workers report.
  void RunQueuedCalls();

  // Valid until Stop, which the window runs before it goes.
  MainWindow* const window_;
  WindowThreadCalls calls_;
  std::mutex queueMutex_;
  std::deque<std::function<void()>> queue_;
  bool turnAsked_ = false;
  std::mutex cellsMutex_;
  std::vector<CellWrite> cellWrites_;
  // On the window's thread: when cell writes may next reach the list.
  std::chrono::steady_clock::time_point nextCellWrites_;
  // The window's list's first identity not cleared away, as its last clear
  // left it; written on the window's thread, read by workers.
  std::atomic<std::uint64_t> firstNotCleared_{1};
  // The window's list's listing, as its last clear left it; written on the
  // window's thread, read by workers.
  std::atomic<std::uint64_t> listing_{PictureRows::kFirstListing.value};
  // The check box, recorded on the window's thread as it changes, so that
  // a worker finishing a picture does not wait for the window's thread; the
  // lock also keeps Stop from passing a worker that reads the window's rows.
  std::mutex namingMutex_;
  bool namingStopped_ = false;
  bool numberedNames_ = false;
};

}  // namespace vexa
