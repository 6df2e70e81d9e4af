#include "download/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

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

bool IsDecimalDigit(char byte) { return byte >= '0' && byte <= '9'; }
bool IsLowerHexDigit(char byte) { return IsDecimalDigit(byte) || (byte >= 'a' && byte <= 'f'); }

// True only for a name that TemporaryIn gives: a user's file that merely
// looks alike is never taken for one of ours.
bool IsTemporaryName(std::string_view name) {
  constexpr std::string_view kStart = ".vexa-";
  constexpr std::string_view kEnd = ".part";
  constexpr std::size_t kTokenDigits = 8;
  constexpr std::size_t kMostNumberDigits = 20;  // of the largest 64-bit number
  if (!name.starts_with(kStart) || !name.ends_with(kEnd) ||
      name.size() < kStart.size() + kTokenDigits + 1 + kEnd.size()) {
    return false;
  }
  name = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  const std::string_view token = name.substr(0, kTokenDigits);
  const std::string_view number = name.substr(kTokenDigits + 1);
  return std::all_of(token.begin(), token.end(), IsLowerHexDigit) && name[kTokenDigits] == '-' &&
         !number.empty() && number.size() <= kMostNumberDigits &&
         std::all_of(number.begin(), number.end(), IsDecimalDigit) &&
         (number == "0" || number.front() != '0');
}

// Whether a lock call failed because the file system does not lock files:
// NFS without its lock manager, or one that has no locks at all.
bool LocksRefused(int error) { return error == ENOLCK || error == EOPNOTSUPP; }

// An open file descriptor, closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int Fd() const { return fd_; }

 private:
  int fd_;
};

// A lock on a folder: shared by those who begin a temporary file in it,
// exclusive for a sweep of it, so that a sweep never finds a file made but
// not yet locked by its writer. Not held where the file system has no such
// locks, nor where the folder may be written but not read: no sweep can
// list such a folder.
class FolderLock {
 public:
  FolderLock(const std::filesystem::path& folder, int operation)
      : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        openError_(folder_.Fd() < 0 ? errno : 0) {
    held_ = folder_.Fd() >= 0 && FlockRetried(folder_.Fd(), operation);
  }
  // Whether the folder could not be opened for the lock since the process
  // or the system ran short of descriptors or memory: a sweep may yet run
  // there.
  bool RanShort() const {
    return openError_ == EMFILE || openError_ == ENFILE || openError_ == ENOMEM;
  }
  bool Held() const { return held_; }

  // flock(2), again when a signal interrupted it.
  static bool FlockRetried(int fd, int operation) {
    int result = 0;
    do {
      result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
  }

 private:
  OpenFile folder_;
  int openError_;
  bool held_ = false;
};

// Removes the file at `path` when no process holds the lock of its writer:
// the writer was ended without removing it. A file the test cannot be made
// on is left as it is.
void RemoveIfAbandoned(const std::filesystem::path& path) {
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  struct stat named {};
  if (file.Fd() < 0 || ::fstat(file.Fd(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      !FolderLock::FlockRetried(file.Fd(), LOCK_EX | LOCK_NB)) {
    return;
  }
  // The name must still be that of the file locked.
  if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino) {
    ::unlink(path.c_str());
  }
}

}  // namespace

std::uint64_t FreeSpaceFloor(std::uint64_t fileSystemBytes) {
  // The share, rounded down, of any size without overflow.
  const std::uint64_t share = fileSystemBytes / 100 * kFreeSpaceFloorPercent +
                              fileSystemBytes % 100 * kFreeSpaceFloorPercent / 100;
  return std::min(kMostFreeSpaceFloor, share);
}

bool IsDirectory(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

void CreateOneDirectory(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directory(path, error);
}

std::optional<PendingFile> PendingFile::Begin(const std::filesystem::path& folder) {
  // Held until the new file is locked; taken before the process's own lock,
  // since a sweep may hold it a moment.
  const FolderLock folderLock(folder, LOCK_SH);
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
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    writes.temporaries.erase(registered);
    return std::nullopt;
  }
  // The lock tells a sweep that the file is being written; a second
  // descriptor keeps it until the file is renamed or removed, after the
  // writing one is closed. The file goes unlocked where no sweep can run,
  // the folder's lock not being had (a file system without locks, a folder
  // that cannot be read), and where the file system refuses to lock files
  // though it locks folders: a sweep removes only a file it can lock. Where
  // a sweep can run, a file that could not be locked for another reason,
  // descriptors running out among them, is given up rather than left for it.
  int writerLock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const bool locked = writerLock >= 0 && FolderLock::FlockRetried(writerLock, LOCK_EX | LOCK_NB);
  const bool refused = writerLock >= 0 && !locked && LocksRefused(errno);
  if (!locked && writerLock >= 0) {
    ::close(std::exchange(writerLock, -1));
  }
  if (folderLock.Held() && !locked && !refused) {
    ::close(fd);
    ::unlink(temporary.c_str());
    writes.temporaries.erase(registered);
    return std::nullopt;
  }
  return PendingFile(std::move(temporary), number, fd, writerLock);
}

PendingFile::PendingFile(std::filesystem::path temporary, unsigned long number, int fd, int lock)
    : temporary_(std::move(temporary)), number_(number), fd_(fd), lock_(lock) {}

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
  std::size_t written = 0;
  while (written_ && written < bytes.size()) {
    const ssize_t result = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (result < 0 && errno == EINTR) {
      continue;
    }
    written_ = result > 0;
    outOfRoom_ = outOfRoom_ || (result < 0 && (errno == ENOSPC || errno == EDQUOT));
    written += written_ ? static_cast<std::size_t>(result) : 0;
  }
  return written_;
}

bool PendingFile::AllowFromFreeSpace(std::size_t bytes) {
  struct statvfs space {};
  if (::fstatvfs(fd_, &space) != 0 || space.f_blocks == 0) {
    // A file system that tells nothing of its space (some network and
    // virtual ones) is written as it was before the floor.
    allowed_ = bytes;
    return true;
  }
  const std::uint64_t unit = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
  const std::uint64_t free = std::uint64_t{space.f_bavail} * unit;
  const std::uint64_t floor = FreeSpaceFloor(std::uint64_t{space.f_blocks} * unit);
  if (free < floor || free - floor < bytes) {
    return false;
  }
  allowed_ =
      std::max<std::uint64_t>(bytes, std::min<std::uint64_t>(free - floor, kFreeSpaceLookEvery));
  return true;
}

bool PendingFile::Close() {
  const int fd = std::exchange(fd_, -1);
  return fd < 0 || ::close(fd) == 0;
}

bool PendingFile::Commit(const std::filesystem::path& target) {
  if (!Flush() || !Close() || !written_ || temporary_.empty()) {
    return false;
  }
  // The rename puts the whole file in place at once, so two commits to one
  // target never overlap: the later one replaces the earlier. After a stop
  // the temporary file is gone and the rename fails.
  const bool renamed = std::rename(temporary_.c_str(), target.c_str()) == 0;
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
    ::unlink(temporary_.c_str());
  }
  if (lock_ >= 0) {
    ::close(std::exchange(lock_, -1));
  }
  writes.temporaries.erase(number_);
  temporary_.clear();
}

bool WriteWholeFile(const std::filesystem::path& path, const ByteBuffer& bytes) {
  std::optional<PendingFile> file = PendingFile::Begin(path.parent_path());
  return file && file->Write(bytes) && file->Commit(path);
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

void RemoveLeftoverTemporaries(const std::filesystem::path& folder) {
  const FolderLock folderLock(folder, LOCK_EX);
  if (!folderLock.Held()) {
    return;
  }
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (IsTemporaryName(entry->path().filename().native())) {
      RemoveIfAbandoned(entry->path());
    }
  }
}

void StopWritingFiles() {
  WritesInFlight& writes = InFlight();
  std::lock_guard lock(writes.mutex);
  writes.stopped = true;
  for (const auto& [number, temporary] : writes.temporaries) {
    ::unlink(temporary.c_str());
  }
}

}  // namespace vexa
