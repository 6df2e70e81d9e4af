#include "download/download_all.h"

#include <atomic>
#include <memory>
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
                       const std::filesystem::path& folder) {
  WindowOperations& window = *context.window;
  std::optional<PendingFile> file;
  const auto rowStillListed = [&] { return !window.RowGone(row.id); };
  const DownloadResult answer = DownloadWholeFile(
      row.cells.address,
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

}  // namespace

void DownloadAll(const DownloadContext& asked) {
  std::vector<ListedRow> rows = asked.window->ListedRows();
  if (rows.empty()) {
    return;
  }
  DownloadContext context = asked;
  context.press = std::make_shared<DownloadPress>(rows);
  // The rows' workers take their rows from here, in row order; each worker
  // starts the next in its place as it ends. Starting a thousand threads
  // would hold the window's thread for tens of milliseconds, so one thread
  // of its own starts the first ones, once a place is free for each.
  struct Run {
    Run(DownloadContext pressed, std::vector<ListedRow> listed)
        : context(std::move(pressed)), rows(std::move(listed)) {}

    DownloadContext context;
    std::vector<ListedRow> rows;
    std::atomic<std::size_t> next{0};
  };
  const auto run = std::make_shared<Run>(context, std::move(rows));
  auto jobs = std::make_shared<const JobSource>([run]() -> std::function<void()> {
    const std::size_t index = run->next++;
    if (index >= run->rows.size() || HttpClientStopping()) {
      return {};
    }
    return [run, index] {
      DownloadWorker(run->context, static_cast<int>(index + 1), run->rows[index]);
    };
  });
  StartWorkerThread([jobs = std::move(jobs)] {
    while (StartWorkerChainInPlace(LiveDownloads(), jobs)) {
    }
  });
}

void DownloadWorker(const DownloadContext& context, int rowNumber, const ListedRow& row) {
  WindowOperations& window = *context.window;
  Outcome outcome = Outcome::NotSaved;
  try {
    const std::filesystem::path folder = EnsureDownloadFolder(context);
    // A row that a query has cleared away since the press is not fetched.
    if (row.cells.title.empty() || window.RowGone(row.id)) {
      return;
    }
    outcome = SaveRowPicture(context, rowNumber, row, folder);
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
