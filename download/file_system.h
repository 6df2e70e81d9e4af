// The file system as the download workers use it. The operating system's
// calls of the download stay in its sources for each system,
// file_system_posix.cpp and file_system_windows.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "text/text.h"

namespace vexa {

bool IsDirectory(const std::filesystem::path& path);

// Creates one directory whose parent exists; a failure is not reported,
// since another worker may have created it a moment ago.
void CreateOneDirectory(const std::filesystem::path& path);

// The free space that writing a file leaves on its file system at the least:
// kFreeSpaceFloorPercent of the file system's size, and never more than
// kMostFreeSpaceFloor, so that neither one huge answer nor a huge album
// fills the user's disk.
inline constexpr std::uint64_t kMostFreeSpaceFloor = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kFreeSpaceFloorPercent = 5;
std::uint64_t FreeSpaceFloor(std::uint64_t fileSystemBytes);

// A file written whole or not at all: its bytes go to a short temporary name,
// which Commit renames into place. Going without a commit, it leaves nothing
// behind; a process ended outright leaves the temporary file, locked by
// nobody, for RemoveLeftoverTemporaries.
class PendingFile {
 public:
  // A chunk this large goes to the file as it comes: copying it first
  // would cost more than the write it saves.
  static constexpr std::size_t kWriteAsItIs = 16 * 1024;
  // Smaller chunks are gathered up to this many bytes before they go.
  static constexpr std::size_t kWriteBatch = 64 * 1024;
  // How many bytes a file writes at most between two looks at the free
  // space of its file system.
  static constexpr std::size_t kFreeSpaceLookEvery = 1024 * 1024;

  // A temporary file in `folder`, on the file system of the target to come.
  // Nothing when files are no longer written, the folder is missing or
  // refuses the file, or descriptors ran out before the file was locked.
  static std::optional<PendingFile> Begin(const std::filesystem::path& folder);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // False when a byte could not be written, or would have left less free
  // space than FreeSpaceFloor on the file's file system. Small chunks are gathered and
  // go to the file in pieces of kWriteBatch, so that a picture that arrives
  // in many small chunks costs few writes.
  bool Write(std::span<const unsigned char> bytes);
  // Puts the file in place as `target` at once, creating or replacing it.
  // False, with nothing left behind, when a byte was lost, the target's
  // folder refuses it, or files stopped being written.
  bool Commit(const std::filesystem::path& target);
  // Whether a write failed for want of room: the free space floor, or a
  // file system or quota that is full.
  bool OutOfRoom() const { return outOfRoom_; }

 private:
  PendingFile(std::filesystem::path temporary, unsigned long number, std::intptr_t file,
              std::intptr_t lock);
  // Writes the gathered bytes; false when one could not be written.
  bool Flush();
  // Writes `bytes` to the file; false when one could not be written.
  bool WriteOut(std::span<const unsigned char> bytes);
  // Whether `bytes` more may be written above the free space floor; when
  // so, allows the file that many and up to kFreeSpaceLookEvery more.
  bool AllowFromFreeSpace(std::size_t bytes);
  // Closes the file; false when the system reports that bytes were lost.
  bool Close();
  // Forgets the temporary file, removing it first unless it was renamed.
  void Release(bool removeTemporary);

  std::filesystem::path temporary_;
  unsigned long number_ = 0;  // in the temporary name
  // The system's descriptors (handles on Windows); -1 for none.
  std::intptr_t fd_ = -1;
  std::intptr_t lock_ = -1;  // holds the writer's lock on the temporary file
  bool written_ = true;
  bool outOfRoom_ = false;
  std::uint64_t allowed_ = 0;  // bytes the file may write before the next look at the free space
  ByteBuffer gathered_;
};

// Writes `bytes` to `path` through a PendingFile in the same folder: whole
// or not at all. False when any of its steps fails.
bool WriteWholeFile(const std::filesystem::path& path, const ByteBuffer& bytes);

// Raises the process's soft limit on open files to its hard limit, for a
// list of thousands of rows; a limit that cannot be raised stays as it is.
// For start-up, before any thread.
void RaiseOpenFileLimit();

// Removes from `folder` the temporary files of PendingFile's naming that no
// process is writing, left by runs that were ended outright (a power loss, a
// kill). Every other file stays, as do all of them on a file system that
// does not lock files, and in a folder that may be written but not read.
void RemoveLeftoverTemporaries(const std::filesystem::path& folder);

// For the program's exit: removes the files being written under temporary
// names and refuses every later write, so that no partial file outlives the
// program.
void StopWritingFiles();

}  // namespace vexa
