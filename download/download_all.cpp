#include "download/download_all.h"

#include <memory>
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
#include "worker/live_places.h"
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
  context.press->SweepFolderOnce(*folder);
  return *folder;
}

enum class Outcome { Saved, NotSaved, RowGone };

// Downloads the picture of `row` and saves it under the name the row then
// has. The temporary file is made when the first bytes arrive, once the
// transfer has its place at the host, so that open files follow running
// transfers rather than waiting rows. Bytes go to it as they arrive, and it
// becomes the picture's file only once the answer is known to be one.
Outcome SaveRowPicture(const DownloadContext& context, int rowNumber, const ListedRow& row,
                       const std::filesystem::path& folder, DownloadPlace place) {
  WindowOperations& window = *context.window;
  std::optional<PendingFile> file;
  const auto rowStillListed = [&] { return !window.RowGone(row.id); };
  const DownloadResult answer = DownloadWholeFile(
      row.cells.address, place ? std::move(place) : WaitForDownloadPlace(row.cells.address),
      [&](std::span<const unsigned char> chunk) {
        if (context.bytesArrived) {
          context.bytesArrived(chunk.size());
        }
        if (!file) {
          // The row may have gone while the answer was on its way.
          if (!rowStillListed()) {
            return false;
          }
          std::optional<PendingFile> begun = PendingFile::Begin(folder);
          if (!begun) {
            return false;
          }
          file.emplace(std::move(*begun));
        }
        return file->Write(chunk);
      },
      // A row gone by the time its place at the host comes is not fetched.
      rowStillListed);
  if (!file || !IsPictureAnswer(answer)) {
    return Outcome::NotSaved;
  }
  // The check box and the title count as they are now, after the download.
  const FileNaming naming = window.FileNamingOf(row.id);
  if (naming.title.empty()) {
    return Outcome::RowGone;
  }
  const auto path = PictureFilePath(
      context.programDirectory, window.DownloadFolderName(),
      naming.numbered ? std::to_string(rowNumber)
                      : context.press->Names().BaseNameOf(row.id, naming.title));
  return path && file->Commit(*path) ? Outcome::Saved : Outcome::NotSaved;
}

// Never destroyed: a worker gives its place back at its very end, possibly
// while the process runs its exit handlers.
LivePlaces& LiveDownloads() {
  static auto* const places = new LivePlaces(kMostLiveDownloads);
  return *places;
}

// Held by the thread that starts a press's workers, so that the presses'
// rows start press by press.
std::mutex& StartingTurn() {
  static auto* const turn = new std::mutex;
  return *turn;
}

// What the workers of one press share.
struct Run {
  Run(DownloadContext pressed, std::vector<ListedRow> listed)
      : context(std::move(pressed)), rows(std::move(listed)) {}

  DownloadContext context;
  std::vector<ListedRow> rows;
};

// Starts the worker of every row of `run` in row order, each once its host
// has a place for it; a row with no title needs none, and a row that a query
// cleared away since the press needs no worker.
void StartRowWorkers(const std::shared_ptr<const Run>& run) {
  const std::lock_guard turn(StartingTurn());
  WindowOperations& window = *run->context.window;
  for (std::size_t index = 0; index < run->rows.size() && !HttpClientStopping(); ++index) {
    const ListedRow& row = run->rows[index];
    if (window.RowGone(row.id)) {
      continue;
    }
    try {
      auto place = std::make_shared<DownloadPlace>();
      if (!row.cells.title.empty()) {
        *place = WaitForDownloadPlace(row.cells.address);
        if (!*place && HttpClientStopping()) {
          return;
        }
      }
      StartWorkerThreadInPlace(LiveDownloads(), [run, index, place] {
        DownloadWorker(run->context, static_cast<int>(index + 1), run->rows[index],
                       std::move(*place));
      });
    } catch (const std::bad_alloc&) {
      // Memory ran out for this row's start: it stays untouched, like a row
      // whose thread cannot be started, and the rows after it go on.
    }
  }
}

}  // namespace

void DownloadAll(const DownloadContext& asked) {
  std::vector<ListedRow> rows = asked.window->ListedRows();
  if (rows.empty()) {
    return;
  }
  // Starting a thousand threads, and claiming their names, would hold the
  // window's thread for tens of milliseconds, and the rows wait for their
  // hosts: a thread of its own starts them.
  StartWorkerThread([context = asked, rows = std::move(rows)]() mutable {
    context.press = std::make_shared<DownloadPress>(rows);
    StartRowWorkers(std::make_shared<const Run>(std::move(context), std::move(rows)));
  });
}

void DownloadWorker(const DownloadContext& context, int rowNumber, const ListedRow& row,
                    DownloadPlace place) {
  WindowOperations& window = *context.window;
  Outcome outcome = Outcome::NotSaved;
  try {
    const std::filesystem::path folder = EnsureDownloadFolder(context);
    // A row that a query has cleared away since the press is not fetched.
    if (row.cells.title.empty() || window.RowGone(row.id)) {
      return;
    }
    outcome = SaveRowPicture(context, rowNumber, row, folder, std::move(place));
  } catch (const std::exception&) {
    // Memory ran out, or the system refused what a name asked of it: the
    // row fails as if its picture had, and the program runs on.
  }
  if (outcome != Outcome::RowGone) {
    window.SetCellText(row.id, PictureColumn::Status,
                       outcome == Outcome::Saved ? PictureSaved : PictureNotSaved);
  }
}

}  // namespace vexa
