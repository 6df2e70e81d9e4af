#include "window/download_folder_name.h"

#include <mutex>
#include <utility>

namespace vexa {
namespace {

struct FolderName {
  std::mutex mutex;
  Text name;
};

// Lives as long as the process: a worker may read it after `main` returns.
FolderName& Shared() {
  static auto* const shared = new FolderName;
  return *shared;
}

}  // namespace

Text CurrentDownloadFolderName() {
  FolderName& shared = Shared();
  std::lock_guard lock(shared.mutex);
  return shared.name;
}

void ReplaceDownloadFolderName(Text name) {
  FolderName& shared = Shared();
  Text previous;
  std::lock_guard lock(shared.mutex);
  // The old name is freed after the lock is let go.
  previous = std::exchange(shared.name, std::move(name));
}

void ReleaseDownloadFolderName() { ReplaceDownloadFolderName(Text()); }

}  // namespace vexa
