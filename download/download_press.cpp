#include "download/download_press.h"

#include "download/file_system.h"

namespace vexa {

DownloadPress::DownloadPress(std::span<const ListedRow> rows) : names_(rows) {}

void DownloadPress::SweepFolderOnce(const std::filesystem::path& folder) {
  {
    std::lock_guard lock(mutex_);
    if (!swept_.insert(folder).second) {
      return;
    }
  }
  // Outside the lock: the press's other workers go on meanwhile, and the
  // files they begin are safe from the sweep.
  RemoveLeftoverTemporaries(folder);
}

}  // namespace vexa
