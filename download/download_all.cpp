#include "download/download_all.h"

#include <optional>
#include <span>
#include <string>

#include "download/file_system.h"
#include "download/picture_path.h"
#include "gallery/worker_thread.h"
#include "http/file_download.h"

namespace vexa {
namespace {

// True when the answer is a picture to save: it arrived whole, holds bytes,
// and is not a web page (a login or error page sent with status 200).
bool IsPicture(const DownloadResult& result) {
  return result.complete && result.size > 0 && result.contentType != "text/html";
}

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
  const int row = rowNumber - 1;
  const std::filesystem::path folder = EnsureDownloadFolder(context);
  const PictureRow cells = window.QueryCells(row);
  if (cells.title.empty()) {
    return;
  }
  // The bytes go to a temporary file in the download folder as they arrive,
  // and become the picture's file only once it is known to be whole.
  std::optional<PendingFile> file = PendingFile::Begin(folder);
  const DownloadResult picture = DownloadWholeFile(
      cells.address,
      [&](std::span<const unsigned char> chunk) { return file && file->Write(chunk); });
  bool saved = false;
  if (file && IsPicture(picture)) {
    // The check box and the title count as they are now, after the download.
    const Text baseName = window.NumberFileNames() ? std::to_string(rowNumber)
                                                   : window.CellText(row, PictureColumn::Title);
    const auto path =
        PictureFilePath(context.programDirectory, window.DownloadFolderName(), baseName);
    saved = path && file->Commit(*path);
  }
  window.SetCellText(row, PictureColumn::Status, saved ? PictureSaved : PictureNotSaved);
}

}  // namespace vexa
