#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "download/file_system.h"
#include "download/file_system_calls.h"

namespace vexa {
namespace {

// Whether a lock call failed because the file system does not lock files:
// NFS without its lock manager, or one that has no locks at all.
bool LocksRefused(int error) { return error == ENOLCK || error == EOPNOTSUPP; }

// flock(2), again when a signal interrupted it.
bool FlockRetried(int fd, int operation) {
  int result = 0;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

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

int Descriptor(NativeFile file) { return static_cast<int>(file); }

}  // namespace

bool IsDirectory(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

void CreateOneDirectory(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directory(path, error);
}

FolderLock::FolderLock(const std::filesystem::path& folder, Kind kind)
    : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (folder_ < 0) {
    ranShort_ = errno == EMFILE || errno == ENFILE || errno == ENOMEM;
    return;
  }
  held_ = FlockRetried(Descriptor(folder_), kind == Kind::kShared ? LOCK_SH : LOCK_EX);
}

FolderLock::~FolderLock() {
  if (folder_ >= 0) {
    ::close(Descriptor(folder_));
  }
}

std::optional<CreatedFile> CreateLockedFile(const std::filesystem::path& path,
                                            const FolderLock& folderLock) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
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
  const bool locked = writerLock >= 0 && FlockRetried(writerLock, LOCK_EX | LOCK_NB);
  const bool refused = writerLock >= 0 && !locked && LocksRefused(errno);
  if (!locked && writerLock >= 0) {
    ::close(std::exchange(writerLock, -1));
  }
  if (folderLock.Held() && !locked && !refused) {
    ::close(fd);
    ::unlink(path.c_str());
    return std::nullopt;
  }
  return CreatedFile{.file = fd, .lock = writerLock};
}

void RemoveIfAbandoned(const std::filesystem::path& path) {
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  struct stat named {};
  if (file.Fd() < 0 || ::fstat(file.Fd(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      !FlockRetried(file.Fd(), LOCK_EX | LOCK_NB)) {
    return;
  }
  // The name must still be that of the file locked.
  if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino) {
    ::unlink(path.c_str());
  }
}

WriteOutcome WriteAll(NativeFile file, std::span<const unsigned char> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t result = ::write(Descriptor(file), bytes.data() + written, bytes.size() - written);
    if (result < 0 && errno == EINTR) {
      continue;
    }
    if (result <= 0) {
      return result < 0 && (errno == ENOSPC || errno == EDQUOT) ? WriteOutcome::OutOfRoom
                                                                 : WriteOutcome::Failed;
    }
    written += static_cast<std::size_t>(result);
  }
  return WriteOutcome::Written;
}

std::optional<DiskSpace> SpaceAround(NativeFile file, const std::filesystem::path&) {
  struct statvfs space {};
  if (::fstatvfs(Descriptor(file), &space) != 0 || space.f_blocks == 0) {
    return std::nullopt;
  }
  const std::uint64_t unit = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
  return DiskSpace{.size = std::uint64_t{space.f_blocks} * unit,
                   .free = std::uint64_t{space.f_bavail} * unit};
}

bool CloseFile(NativeFile file) { return ::close(Descriptor(file)) == 0; }

bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFile(const std::filesystem::path& path) { ::unlink(path.c_str()); }

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace vexa
