#include "download/download_all.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string_view>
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

// Starts the worker of `run`'s row at `index` in `place`.
void StartRowWorker(const std::shared_ptr<const Run>& run, std::size_t index,
                    DownloadPlace place) {
  auto held = std::make_shared<DownloadPlace>(std::move(place));
  StartWorkerThreadInPlace(LiveDownloads(), [run, index, held] {
    DownloadWorker(run->context, static_cast<int>(index + 1), run->rows[index], std::move(*held));
  });
}

// The rows of a press that wait for a place, by the host their address
// names, each host's in row order.
using WaitingRows = std::map<std::string, std::deque<std::size_t>>;

// Starts the worker of every row of `waiting` whose host has a place free
// now, in row order at each host; true when it started one.
bool StartRowsWithAPlace(const std::shared_ptr<const Run>& run, WaitingRows& waiting) {
  WindowOperations& window = *run->context.window;
  bool started = false;
  for (auto host = waiting.begin(); host != waiting.end();) {
    std::deque<std::size_t>& rows = host->second;
    while (!rows.empty()) {
      if (window.RowGone(run->rows[rows.front()].id)) {
        rows.pop_front();
        continue;
      }
      DownloadPlace place = DownloadHostLimit().TryAcquire(host->first);
      if (!place) {
        break;
      }
      StartRowWorker(run, rows.front(), std::move(place));
      rows.pop_front();
      started = true;
    }
    host = rows.empty() ? waiting.erase(host) : std::next(host);
  }
  return started;
}

// The host of each address, as DownloadHostOf gives it in lower case. A
// list's addresses share their picture host's beginning, and an address
// whose scheme and authority are those of the one before has its host, so
// a long list is read by one comparison a row.
class RowHosts {
 public:
  std::string Of(std::string_view address) {
    const std::size_t scheme = address.find("://");
    const std::size_t end = scheme == std::string_view::npos
                                ? std::string_view::npos
                                : address.find_first_of("/?#\\", scheme + 3);
    const std::string_view origin = address.substr(0, end);
    if (end == std::string_view::npos || origin != lastOrigin_) {
      lastOrigin_ = std::string(origin);
      lastHost_ = AsciiLower(DownloadHostOf(address));
    }
    return lastHost_;
  }

 private:
  std::string lastOrigin_;
  std::string lastHost_;
};

// Starts the worker of every row of `run`, each once the host its address
// names has a place for it, in row order at each host, so that a host
// whose places are all taken holds back no row of another. A row with no
// title needs no place, nor does one whose address names no host: their
// workers end at once. A row that a query cleared away since the press
// needs no worker.
void StartRowWorkers(const std::shared_ptr<const Run>& run) {
  const std::lock_guard turn(StartingTurn());
  WaitingRows waiting;
  RowHosts hosts;
  for (std::size_t index = 0; index < run->rows.size(); ++index) {
    const PictureRow& cells = run->rows[index].cells;
    std::string host = cells.title.empty() ? std::string() : hosts.Of(cells.address);
    if (host.empty()) {
      StartRowWorker(run, index, {});
    } else {
      waiting[std::move(host)].push_back(index);
    }
  }
  HostLimit& places = DownloadHostLimit();
  while (!waiting.empty() && !HttpClientStopping()) {
    const std::uint64_t seen = places.PlacesGivenBack();
    if (!StartRowsWithAPlace(run, waiting) && !waiting.empty()) {
      places.WaitForPlaceGivenBack(seen);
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
    try {
      context.press = std::make_shared<DownloadPress>(rows);
      StartRowWorkers(std::make_shared<const Run>(std::move(context), std::move(rows)));
    } catch (const std::bad_alloc&) {
      // Memory ran out for the press: the rows not yet started stay
      // untouched, as rows whose threads cannot be started do.
    }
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
