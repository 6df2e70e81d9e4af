// The operating system's calls under file_system.cpp, one source for each
// system: file_system_posix.cpp and file_system_windows.cpp. Internal to the
// download.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace vexa {

// A descriptor, or a handle on Windows.
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoFile = -1;

// A lock on a folder: shared by those who begin a temporary file in it,
// exclusive for a sweep of it, so that a sweep never finds a file made but
// not yet locked by its writer. Not held where the file system has no such
// locks, nor where the folder may be written but not read: no sweep can
// list such a folder. Windows locks a file as it makes it, so there the lock
// is held without a call.
class FolderLock {
 public:
  enum class Kind { kShared, kExclusive };

  FolderLock(const std::filesystem::path& folder, Kind kind);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Whether the folder could not be opened for the lock since the process
  // or the system ran short of descriptors or memory: a sweep may yet run
  // there.
  bool RanShort() const { return ranShort_; }
  bool Held() const { return held_; }

 private:
  NativeFile folder_ = kNoFile;
  bool ranShort_ = false;
  bool held_ = false;
};

// A new temporary file, open for writing, and a second descriptor of it
// that holds its writer's lock until the file is renamed or removed.
struct CreatedFile {
  NativeFile file = kNoFile;
  NativeFile lock = kNoFile;  // kNoFile where the file goes unlocked
};

// Makes the file `path`, which must not exist, and locks it for its writer.
// Nothing, with no file left, when it cannot be made, or cannot be locked
// where a sweep could run (`folderLock` held).
std::optional<CreatedFile> CreateLockedFile(const std::filesystem::path& path,
                                            const FolderLock& folderLock);

// Removes the file at `path` when no process holds the lock of its writer:
// the writer was ended without removing it. A file the test cannot be made
// on is left as it is.
void RemoveIfAbandoned(const std::filesystem::path& path);

// Writes all of `bytes`, or says why one could not be written.
enum class WriteOutcome {
  Written,
  OutOfRoom,  // the file system, or the user's quota on it, is full
  Failed,
};
WriteOutcome WriteAll(NativeFile file, std::span<const unsigned char> bytes);

// The size of the file system that holds `file`, at `path`, and the bytes
// still free on it for this user. Nothing when the system does not tell.
struct DiskSpace {
  std::uint64_t size = 0;
  std::uint64_t free = 0;
};
std::optional<DiskSpace> SpaceAround(NativeFile file, const std::filesystem::path& path);

// Closes `file`; false when the system reports that bytes were lost.
bool CloseFile(NativeFile file);

// Puts `from` in place as `to` at once, replacing any file there.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the name `path`; a file still open goes once its last writer
// closes it.
void RemoveFile(const std::filesystem::path& path);

}  // namespace vexa
