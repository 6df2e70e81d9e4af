#include "download/download_all.h"

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "download/file_system.h"
#include "download/picture_check.h"
#include "download/picture_path.h"
#include "http/file_download.h"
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

}  // namespace

void DownloadAll(const DownloadContext& context) {
  const int rowCount = context.window->PictureCount();
  if (rowCount == 0) {
    return;
  }
  // Starting a thousand threads would hold the window's thread for tens of
  // milliseconds; one thread of its own starts them, in row order.
  StartWorkerThread([context, rowCount] {
    for (int rowNumber = 1; rowNumber <= rowCount; ++rowNumber) {
      StartWorkerThread([context, rowNumber] { DownloadWorker(context, rowNumber); });
    }
  });
}

void DownloadWorker(const DownloadContext& context, int rowNumber) {
  WindowOperations& window = *context.window;
  const std::filesystem::path folder = EnsureDownloadFolder(context);
  // From here on the worker reaches its row by identity: a query that
  // clears and refills the list meanwhile takes the row away from it rather
  // than handing it another one.
  const ListedRow row = window.RowAt(rowNumber - 1);
  if (row.cells.title.empty()) {
    return;
  }
  // The temporary file is made when the first bytes arrive, once the
  // transfer has its place at the host, so that open files follow running
  // transfers rather than waiting rows. Bytes go to it as they arrive, and
  // it becomes the picture's file only once the answer is known to be one.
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
  bool saved = false;
  if (file && IsPictureAnswer(answer)) {
    // The check box and the title count as they are now, after the download.
    const bool numbered = window.NumberFileNames();
    const Text title = window.CellText(row.id, PictureColumn::Title);
    if (title.empty()) {
      return;  // the row is gone
    }
    const auto path = PictureFilePath(context.programDirectory, window.DownloadFolderName(),
                                      numbered ? std::to_string(rowNumber) : title);
    saved = path && file->Commit(*path);
  }
  window.SetCellText(row.id, PictureColumn::Status, saved ? PictureSaved : PictureNotSaved);
}

}  // namespace vexa
