#include "download/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <utility>

namespace vexa {
namespace {

// Owns an open file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Close(); }

  int get() const { return fd_; }
  // Closes now; false when the system reports that buffered bytes were lost.
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The paths being written and the temporary files behind them; lives as long
// as the process, since a worker may still write while the program ends.
struct WritesInFlight {
  std::mutex mutex;
  bool stopped = false;
  std::set<std::filesystem::path> targets;
  std::set<std::filesystem::path> temporaries;
  unsigned long nextNumber = 0;
  // Keeps two programs in one folder from choosing the same temporary name.
  const unsigned int processToken = std::random_device{}();
};

WritesInFlight& InFlight() {
  static auto* const inFlight = new WritesInFlight;
  return *inFlight;
}

// A temporary name beside `target`: short, so that it fits wherever the
// target's own name fits.
std::filesystem::path TemporaryBeside(const std::filesystem::path& target, WritesInFlight& writes) {
  char name[48];
  std::snprintf(name, sizeof name, ".vexa-%08x-%lu.part", writes.processToken,
                writes.nextNumber++);
  return target.parent_path() / name;
}

// Writes every byte, going on after a partial write or an interruption.
bool WriteAll(int fd, const ByteBuffer& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t result = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (result < 0 && errno == EINTR) {
      continue;
    }
    if (result <= 0) {
      return false;
    }
    written += static_cast<std::size_t>(result);
  }
  return true;
}

}  // namespace

bool IsDirectory(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

void CreateOneDirectory(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directory(path, error);
}

bool WriteWholeFile(const std::filesystem::path& path, const ByteBuffer& bytes) {
  WritesInFlight& writes = InFlight();
  std::filesystem::path temporary;
  int fd = -1;
  {
    // The temporary file is made and registered in one step, so that
    // StopWritingFiles finds every one of them.
    std::lock_guard lock(writes.mutex);
    if (writes.stopped || writes.targets.contains(path)) {
      return false;
    }
    temporary = TemporaryBeside(path, writes);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      return false;
    }
    writes.targets.insert(path);
    writes.temporaries.insert(temporary);
  }
  FileDescriptor file(fd);
  bool written = WriteAll(file.get(), bytes);
  written = file.Close() && written;
  // After a stop the temporary file is gone and the rename fails.
  written = written && std::rename(temporary.c_str(), path.c_str()) == 0;
  std::lock_guard lock(writes.mutex);
  if (!written) {
    ::unlink(temporary.c_str());
  }
  writes.targets.erase(path);
  writes.temporaries.erase(temporary);
  return written;
}

void StopWritingFiles() {
  WritesInFlight& writes = InFlight();
  std::lock_guard lock(writes.mutex);
  writes.stopped = true;
  for (const std::filesystem::path& temporary : writes.temporaries) {
    ::unlink(temporary.c_str());
  }
}

}  // namespace vexa
