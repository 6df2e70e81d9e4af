#include "download/download_all.h"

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
  return result.complete && !result.body.empty() && result.contentType != "text/html";
}

// Makes the download folder when it is missing and its name is allowed.
void EnsureDownloadFolder(const DownloadContext& context) {
  const auto folder =
      DownloadFolderPath(context.programDirectory, context.window->DownloadFolderName());
  if (folder && !IsDirectory(*folder)) {
    CreateOneDirectory(*folder);
  }
}

}  // namespace

void DownloadAll(const DownloadContext& context) {
  const int rowCount = context.window->PictureCount();
  for (int rowNumber = 1; rowNumber <= rowCount; ++rowNumber) {
    StartWorkerThread([context, rowNumber] { DownloadWorker(context, rowNumber); });
  }
}

void DownloadWorker(const DownloadContext& context, int rowNumber) {
  WindowOperations& window = *context.window;
  const int row = rowNumber - 1;
  EnsureDownloadFolder(context);
  if (window.CellText(row, PictureColumn::Title).empty()) {
    return;
  }
  const DownloadResult picture = DownloadWholeFile(window.CellText(row, PictureColumn::Address));
  bool saved = false;
  if (IsPicture(picture)) {
    // The check box and the title count as they are now, after the download.
    const Text baseName = window.NumberFileNames() ? std::to_string(rowNumber)
                                                   : window.CellText(row, PictureColumn::Title);
    const auto path =
        PictureFilePath(context.programDirectory, window.DownloadFolderName(), baseName);
    saved = path && WriteWholeFile(*path, picture.body);
  }
  window.SetCellText(row, PictureColumn::Status, saved ? PictureSaved : PictureNotSaved);
}

}  // namespace vexa
