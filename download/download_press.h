// What the workers of one press of the download button share.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <span>

#include "download/name_claims.h"
#include "window/window_operations.h"

namespace vexa {

class DownloadPress {
 public:
  // For the rows listed at the press, in list order.
  explicit DownloadPress(std::span<const ListedRow> rows);

  const NameClaims& Names() const { return names_; }

  // Rids `folder` of the temporary files that runs ended outright left
  // there, the first time a worker of this press asks: once a press is
  // enough, and a list of thousands of rows does not read the folder
  // thousands of times.
  void SweepFolderOnce(const std::filesystem::path& folder);

 private:
  const NameClaims names_;
  std::mutex mutex_;
  std::set<std::filesystem::path> swept_;
};

}  // namespace vexa
