#include "download/download_all.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "download/file_system.h"
#include "download/picture_check.h"
#include "download/picture_path.h"
#include "http/file_download.h"
#include "http/http_client.h"
#include "worker/worker_thread.h"

namespace vexa {
namespace {

// Makes the download folder when it is missing and its name is allowed;
// the folder, or the program directory when the name is refused.
std::filesystem::path EnsureDownloadFolder(const DownloadContext& context) {
  const auto folder =
      DownloadFolderPath(context.programDirectory, context.window->DownloadFolderName());
  if (!folder) {
    return context.programDirectory;
  }
  if (!IsDirectory(*folder)) {
    CreateOneDirectory(*folder);
  }
  return *folder;
}

enum class Outcome { Saved, NotSaved, RowGone };

// Downloads the picture of `row` and saves it under the name the row then
// has. The temporary file is made when the first bytes arrive, once the
// transfer has its place at the host, so that open files follow running
// transfers rather than waiting rows. Bytes go to it as they arrive, and it
// becomes the picture's file only once the answer is known to be one.
Outcome SaveRowPicture(const DownloadContext& context, int rowNumber, const ListedRow& row,
                       const std::filesystem::path& folder) {
  WindowOperations& window = *context.window;
  std::optional<PendingFile> file;
  const DownloadResult answer =
      DownloadWholeFile(row.cells.address, [&](std::span<const unsigned char> chunk) {
        if (context.bytesArrived) {
          context.bytesArrived(chunk.size());
        }
        if (!file) {
          std::optional<PendingFile> begun = PendingFile::Begin(folder);
          if (!begun) {
            return false;
          }
          file.emplace(std::move(*begun));
        }
        return file->Write(chunk);
      });
  if (!file || !IsPictureAnswer(answer)) {
    return Outcome::NotSaved;
  }
  // The check box and the title count as they are now, after the download.
  const FileNaming naming = window.FileNamingOf(row.id);
  if (naming.title.empty()) {
    return Outcome::RowGone;
  }
  const auto path =
      PictureFilePath(context.programDirectory, window.DownloadFolderName(),
                      naming.numbered ? std::to_string(rowNumber) : naming.title);
  return path && file->Commit(*path) ? Outcome::Saved : Outcome::NotSaved;
}

// The places of the download workers alive, kMostLiveDownloads in all.
// Never destroyed: a worker gives its place back at its very end, possibly
// while the process runs its exit handlers.
class LivePlaces {
 public:
  // Waits for a free place and takes it.
  void Take() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return live_ < kMostLiveDownloads; });
    ++live_;
  }
  void Give() {
    std::lock_guard lock(mutex_);
    --live_;
    freed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  int live_ = 0;
};

LivePlaces& Places() {
  static auto* const places = new LivePlaces;
  return *places;
}

// Gives a worker's place back however the worker ends.
struct PlaceHeld {
  PlaceHeld() = default;
  PlaceHeld(const PlaceHeld&) = delete;
  PlaceHeld& operator=(const PlaceHeld&) = delete;
  ~PlaceHeld() { Places().Give(); }
};

}  // namespace

void DownloadAll(const DownloadContext& context) {
  std::vector<ListedRow> rows = context.window->ListedRows();
  if (rows.empty()) {
    return;
  }
  // Starting a thousand threads would hold the window's thread for tens of
  // milliseconds; one thread of its own starts them, in row order, each once
  // a place is free.
  StartWorkerThread([context, rows = std::move(rows)]() mutable {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      Places().Take();
      const bool started =
          !HttpClientStopping() &&
          StartWorkerThread([context, rowNumber = static_cast<int>(i + 1), row = std::move(rows[i])] {
            const PlaceHeld place;
            DownloadWorker(context, rowNumber, row);
          });
      if (!started) {
        Places().Give();
        if (HttpClientStopping()) {
          return;
        }
      }
    }
  });
}

void DownloadWorker(const DownloadContext& context, int rowNumber, const ListedRow& row) {
  WindowOperations& window = *context.window;
  const std::filesystem::path folder = EnsureDownloadFolder(context);
  if (row.cells.title.empty()) {
    return;
  }
  Outcome outcome = Outcome::NotSaved;
  try {
    outcome = SaveRowPicture(context, rowNumber, row, folder);
  } catch (const std::bad_alloc&) {
    // Memory ran out: the row fails as if its picture had, and the program
    // runs on.
  }
  if (outcome != Outcome::RowGone) {
    window.SetCellText(row.id, PictureColumn::Status,
                       outcome == Outcome::Saved ? PictureSaved : PictureNotSaved);
  }
}

}  // namespace vexa
