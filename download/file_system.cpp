#include "download/file_system.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "download/file_system_calls.h"

namespace vexa {
namespace {

// The temporary files being written; lives as long as the process, since a
// worker may still write while the program ends.
struct WritesInFlight {
  std::mutex mutex;
  bool stopped = false;
  // By the number in their names.
  std::unordered_map<unsigned long, std::filesystem::path> temporaries;
  unsigned long nextNumber = 0;
  // Keeps two programs in one folder from choosing the same temporary name.
  const unsigned int processToken = std::random_device{}();
};

WritesInFlight& InFlight() {
  static auto* const inFlight = new WritesInFlight;
  return *inFlight;
}

// The temporary name numbered `number` in `folder`, short so that it fits
// wherever a picture's own name fits.
std::filesystem::path TemporaryIn(const std::filesystem::path& folder, unsigned long number,
                                  unsigned int processToken) {
  char name[48];
  std::snprintf(name, sizeof name, ".vexa-%08x-%lu.part", processToken, number);
  return folder / name;
}

// A file's name as the system gives it: UTF-16 on Windows.
using NativeName = std::basic_string_view<std::filesystem::path::value_type>;

bool IsDecimalDigit(std::filesystem::path::value_type unit) { return unit >= '0' && unit <= '9'; }
bool IsLowerHexDigit(std::filesystem::path::value_type unit) {
  return IsDecimalDigit(unit) || (unit >= 'a' && unit <= 'f');
}
// Whether `name` is the ASCII text `ascii`, unit by unit.
bool IsAscii(NativeName name, std::string_view ascii) {
  return std::equal(name.begin(), name.end(), ascii.begin(), ascii.end(),
                    [](auto unit, char byte) { return unit == static_cast<unsigned char>(byte); });
}

// True only for a name that TemporaryIn gives: a user's file that merely
// looks alike is never taken for one of ours.
bool IsTemporaryName(NativeName name) {
  constexpr std::string_view kStart = ".vexa-";
  constexpr std::string_view kEnd = ".part";
  constexpr std::size_t kTokenDigits = 8;
  constexpr std::size_t kMostNumberDigits = 20;  // of the largest 64-bit number
  if (name.size() < kStart.size() + kTokenDigits + 1 + kEnd.size() ||
      !IsAscii(name.substr(0, kStart.size()), kStart) ||
      !IsAscii(name.substr(name.size() - kEnd.size()), kEnd)) {
    return false;
  }
  name = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  const NativeName token = name.substr(0, kTokenDigits);
  const NativeName number = name.substr(kTokenDigits + 1);
  return std::all_of(token.begin(), token.end(), IsLowerHexDigit) && name[kTokenDigits] == '-' &&
         !number.empty() && number.size() <= kMostNumberDigits &&
         std::all_of(number.begin(), number.end(), IsDecimalDigit) &&
         (IsAscii(number, "0") || number.front() != '0');
}

}  // namespace

std::uint64_t FreeSpaceFloor(std::uint64_t fileSystemBytes) {
  // The share, rounded down, of any size without overflow.
  const std::uint64_t share = fileSystemBytes / 100 * kFreeSpaceFloorPercent +
                              fileSystemBytes % 100 * kFreeSpaceFloorPercent / 100;
  return std::min(kMostFreeSpaceFloor, share);
}

std::optional<PendingFile> PendingFile::Begin(const std::filesystem::path& folder) {
  // Held until the new file is locked; taken before the process's own lock,
  // since a sweep may hold it a moment.
  const FolderLock folderLock(folder, FolderLock::Kind::kShared);
  if (folderLock.RanShort()) {
    // A file made now might go unlocked and be swept.
    return std::nullopt;
  }
  WritesInFlight& writes = InFlight();
  // The temporary file is made and registered in one step, so that
  // StopWritingFiles finds every one of them.
  std::lock_guard lock(writes.mutex);
  if (writes.stopped) {
    return std::nullopt;
  }
  const unsigned long number = writes.nextNumber++;
  std::filesystem::path temporary = TemporaryIn(folder, number, writes.processToken);
  // Registered before the file exists, so that memory running out cannot
  // leave a file that nobody removes.
  const auto registered = writes.temporaries.emplace(number, temporary).first;
  const std::optional<CreatedFile> created = CreateLockedFile(temporary, folderLock);
  if (!created) {
    writes.temporaries.erase(registered);
    return std::nullopt;
  }
  return PendingFile(std::move(temporary), number, created->file, created->lock);
}

PendingFile::PendingFile(std::filesystem::path temporary, unsigned long number,
                         std::intptr_t file, std::intptr_t lock)
    : temporary_(std::move(temporary)), number_(number), fd_(file), lock_(lock) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : temporary_(std::exchange(other.temporary_, {})),
      number_(other.number_),
      fd_(std::exchange(other.fd_, -1)),
      lock_(std::exchange(other.lock_, -1)),
      written_(other.written_),
      outOfRoom_(other.outOfRoom_),
      allowed_(other.allowed_),
      gathered_(std::move(other.gathered_)) {}

PendingFile::~PendingFile() {
  Close();
  Release(/*removeTemporary=*/true);
}

bool PendingFile::Write(std::span<const unsigned char> bytes) {
  if (bytes.size() >= kWriteAsItIs) {
    return Flush() && WriteOut(bytes);
  }
  if (gathered_.size() + bytes.size() > kWriteBatch && !Flush()) {
    return false;
  }
  // Room grows with the bytes, up to a batch: a small picture that arrives
  // in one piece then takes no more memory than itself.
  if (gathered_.size() + bytes.size() > gathered_.capacity()) {
    gathered_.reserve(
        std::min(kWriteBatch, std::max(2 * gathered_.capacity(), gathered_.size() + bytes.size())));
  }
  gathered_.insert(gathered_.end(), bytes.begin(), bytes.end());
  return true;
}

bool PendingFile::Flush() {
  const bool written = WriteOut(gathered_);
  gathered_.clear();
  return written;
}

bool PendingFile::WriteOut(std::span<const unsigned char> bytes) {
  if (bytes.size() > allowed_ && !AllowFromFreeSpace(bytes.size())) {
    written_ = false;
    outOfRoom_ = true;
    return false;
  }
  allowed_ -= bytes.size();
  const WriteOutcome outcome = written_ ? WriteAll(fd_, bytes) : WriteOutcome::Failed;
  written_ = outcome == WriteOutcome::Written;
  outOfRoom_ = outOfRoom_ || outcome == WriteOutcome::OutOfRoom;
  return written_;
}

bool PendingFile::AllowFromFreeSpace(std::size_t bytes) {
  const std::optional<DiskSpace> space = SpaceAround(fd_, temporary_);
  if (!space) {
    // A file system that tells nothing of its space (some network and
    // virtual ones) is written as it was before the floor.
    allowed_ = bytes;
    return true;
  }
  const std::uint64_t free = space->free;
  const std::uint64_t floor = FreeSpaceFloor(space->size);
  if (free < floor || free - floor < bytes) {
    return false;
  }
  allowed_ =
      std::max<std::uint64_t>(bytes, std::min<std::uint64_t>(free - floor, kFreeSpaceLookEvery));
  return true;
}

bool PendingFile::Close() {
  const NativeFile file = std::exchange(fd_, kNoFile);
  return file == kNoFile || CloseFile(file);
}

bool PendingFile::Commit(const std::filesystem::path& target) {
  if (!Flush() || !Close() || !written_ || temporary_.empty()) {
    return false;
  }
  // The rename puts the whole file in place at once, so two commits to one
  // target never overlap: the later one replaces the earlier. After a stop
  // the temporary file is gone and the rename fails.
  const bool renamed = MoveIntoPlace(temporary_, target);
  Release(/*removeTemporary=*/!renamed);
  return renamed;
}

void PendingFile::Release(bool removeTemporary) {
  if (temporary_.empty()) {
    return;
  }
  WritesInFlight& writes = InFlight();
  std::lock_guard lock(writes.mutex);
  if (removeTemporary) {
    RemoveFile(temporary_);
  }
  if (lock_ != kNoFile) {
    CloseFile(std::exchange(lock_, kNoFile));
  }
  writes.temporaries.erase(number_);
  temporary_.clear();
}

bool WriteWholeFile(const std::filesystem::path& path, const ByteBuffer& bytes) {
  std::optional<PendingFile> file = PendingFile::Begin(path.parent_path());
  return file && file->Write(bytes) && file->Commit(path);
}

void RemoveLeftoverTemporaries(const std::filesystem::path& folder) {
  const FolderLock folderLock(folder, FolderLock::Kind::kExclusive);
  if (!folderLock.Held()) {
    return;
  }
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (IsTemporaryName(NativeName(entry->path().filename().native()))) {
      RemoveIfAbandoned(entry->path());
    }
  }
}

void StopWritingFiles() {
  WritesInFlight& writes = InFlight();
  std::lock_guard lock(writes.mutex);
  writes.stopped = true;
  for (const auto& [number, temporary] : writes.temporaries) {
    RemoveFile(temporary);
  }
}

}  // namespace vexa
