// The file system as the download workers use it. The operating system's
// calls of the download stay in this file and its source.
#pragma once

#include <filesystem>
#include <optional>

#include "text/text.h"

namespace vexa {

bool IsDirectory(const std::filesystem::path& path);

// Creates one directory whose parent exists; a failure is not reported,
// since another worker may have created it a moment ago.
void CreateOneDirectory(const std::filesystem::path& path);

// A file being written whole or not at all: its bytes go to a short
// temporary name in the target's folder, which Commit renames into place.
// While it exists it holds its target, so that no other write of the same
// path can start; going without a commit, it leaves nothing behind.
class PendingFile {
 public:
  // Nothing when another pending file holds `path`, files are no longer
  // written, or the folder is missing or refuses the temporary file.
  static std::optional<PendingFile> Begin(const std::filesystem::path& path);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // False when a byte could not be written.
  bool Write(const ByteBuffer& bytes);
  // Puts the file in place, creating or replacing the target. False, with
  // nothing left behind, when a byte was lost or files stopped being written.
  bool Commit();

 private:
  PendingFile(std::filesystem::path target, std::filesystem::path temporary, int fd);
  // Closes the file; false when the system reports that bytes were lost.
  bool Close();
  // Lets the target go, removing the temporary file first when asked.
  void Release(bool removeTemporary);

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool written_ = true;
};

// Writes `bytes` to `path` through a PendingFile: whole or not at all. False
// when any of its steps fails.
bool WriteWholeFile(const std::filesystem::path& path, const ByteBuffer& bytes);

// For the program's exit: removes the files being written under temporary
// names and refuses every later write, so that no partial file outlives the
// program.
void StopWritingFiles();

}  // namespace vexa
