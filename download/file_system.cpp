#include "download/file_system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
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

}  // namespace

bool IsDirectory(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

void CreateOneDirectory(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directory(path, error);
}

std::optional<PendingFile> PendingFile::Begin(const std::filesystem::path& folder) {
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
  return PendingFile(std::move(temporary), number, fd);
}

PendingFile::PendingFile(std::filesystem::path temporary, unsigned long number, int fd)
    : temporary_(std::move(temporary)), number_(number), fd_(fd) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : temporary_(std::exchange(other.temporary_, {})),
      number_(other.number_),
      fd_(std::exchange(other.fd_, -1)),
      written_(other.written_),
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
  std::size_t written = 0;
  while (written_ && written < bytes.size()) {
    const ssize_t result = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (result < 0 && errno == EINTR) {
      continue;
    }
    written_ = result > 0;
    written += written_ ? static_cast<std::size_t>(result) : 0;
  }
  return written_;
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

void StopWritingFiles() {
  WritesInFlight& writes = InFlight();
  std::lock_guard lock(writes.mutex);
  writes.stopped = true;
  for (const auto& [number, temporary] : writes.temporaries) {
    ::unlink(temporary.c_str());
  }
}

}  // namespace vexa
