#include "app/gui_thread_window.h"

#include <QMetaObject>
#include <QTimer>

#include <thread>
#include <utility>

#include "app/main_window.h"
#include "window/download_folder_name.h"

namespace vexa {

namespace {

// Worker calls run in one turn of the window's event loop.
constexpr int kCallsPerTurn = 64;

// Cell writes reach the list at most this often: a thousand workers ending
// within a second then wake the window's thread and repaint the list a
// hundred times, not a thousand.
constexpr std::chrono::milliseconds kCellWriteSpacing(10);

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

void GuiThreadWindow::Stop() {
  calls_.Stop();
  std::lock_guard lock(namingMutex_);
  namingStopped_ = true;
}

void GuiThreadWindow::NoteNumberedNames(bool numbered) {
  std::lock_guard lock(namingMutex_);
  numberedNames_ = numbered;
}

bool GuiThreadWindow::Settled() {
  std::scoped_lock lock(queueMutex_, cellsMutex_);
  return queue_.empty() && cellWrites_.empty();
}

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

ListingId GuiThreadWindow::ClearPictures() {
  ListingId listing;
  RunOnWindowThread([&](MainWindow& window) {
    listing = window.ClearPictures();
    firstNotCleared_ = window.FirstNotCleared().value;
    listing_ = listing.value;
  });
  return listing;
}

bool GuiThreadWindow::ListingEnded(ListingId listing) { return listing.value != listing_; }

bool GuiThreadWindow::RowGone(RowId row) { return row.value < firstNotCleared_; }

void GuiThreadWindow::RunInListing(ListingId listing,
                                   const std::function<void(MainWindow&)>& call) {
  RunOnWindowThread([&](MainWindow& window) {
    // Asked of the list itself, in the same call: a clear that the window
    // carried out just before has ended the listing already.
    if (window.Listing() == listing) {
      call(window);
    }
  });
}

void GuiThreadWindow::AppendPictures(ListingId listing, std::vector<PictureRow> rows) {
  RunInListing(listing, [&](MainWindow& window) { window.AppendPictures(std::move(rows)); });
}

std::vector<ListedRow> GuiThreadWindow::ListedRows() {
  return Read<std::vector<ListedRow>>([](MainWindow& window) { return window.ListedRows(); });
}

FileNaming GuiThreadWindow::FileNamingOf(RowId row) {
  // Held while the window is read, so that Stop, which runs before the
  // window goes, waits for the read to end.
  std::lock_guard lock(namingMutex_);
  if (namingStopped_) {
    return {};
  }
  return {numberedNames_, window_->TitleOf(row)};
}

std::stop_token GuiThreadWindow::ListingEnd(ListingId listing) {
  std::lock_guard lock(namingMutex_);
  return namingStopped_ ? std::stop_token() : window_->ListingEnd(listing);
}

std::stop_token GuiThreadWindow::RowEnd(RowId row) {
  std::lock_guard lock(namingMutex_);
  return namingStopped_ ? std::stop_token() : window_->RowEnd(row);
}

void GuiThreadWindow::SetCellText(RowId row, PictureColumn column, std::string_view text) {
  bool firstOfBatch = false;
  {
    std::lock_guard lock(cellsMutex_);
    firstOfBatch = cellWrites_.empty();
    cellWrites_.push_back({row, column, Text(text)});
  }
  // The first write of a batch hands the window one call that applies
  // every write made until it runs, or until the spacing after the last
  // batch has passed; a worker's last write waits for nobody.
  if (firstOfBatch && !calls_.Send([this] { ApplyCellWrites(); })) {
    TakeCellWrites();
  }
}

void GuiThreadWindow::ApplyCellWrites() {
  const auto now = std::chrono::steady_clock::now();
  if (now < nextCellWrites_) {
    try {
      // The timer goes with the window; once stopped, Send drops the call.
      QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(nextCellWrites_ - now),
                         Qt::PreciseTimer, window_,
                         [this] { calls_.Send([this] { ApplyCellWrites(); }); });
      return;
    } catch (...) {
      // Without a timer the writes go now, rather than never.
    }
  }
  nextCellWrites_ = now + kCellWriteSpacing;
  // Taken in any case, so that the next write starts a batch of its own;
  // writes that memory cannot hold are dropped here rather than thrown
  // across the event loop.
  std::vector<CellWrite> writes = TakeCellWrites();
  try {
    window_->SetCells(writes);
  } catch (...) {
  }
}

std::vector<CellWrite> GuiThreadWindow::TakeCellWrites() {
  std::lock_guard lock(cellsMutex_);
  return std::exchange(cellWrites_, {});
}

void GuiThreadWindow::SetStatusText(ListingId listing, StatusPart part, std::string_view text) {
  RunInListing(listing, [=](MainWindow& window) { window.SetStatusText(part, text); });
}

void GuiThreadWindow::SetStatusToRowCount(ListingId listing, StatusPart part,
                                          const std::function<Text(int rowCount)>& text) {
  RunInListing(listing, [&](MainWindow& window) {
    window.SetStatusText(part, text(window.PictureCount()));
  });
}

Text GuiThreadWindow::AddressText(AddressBox box) {
  return Read<Text>([=](MainWindow& window) { return window.AddressText(box); });
}

Text GuiThreadWindow::DownloadFolderName() { return CurrentDownloadFolderName(); }

void GuiThreadWindow::ReplaceDownloadFolderName(Text name) {
  vexa::ReplaceDownloadFolderName(std::move(name));
}

}  // namespace vexa
