#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "download/file_system.h"
#include "download/file_system_calls.h"

namespace vexa {
namespace {

HANDLE Handle(NativeFile file) { return reinterpret_cast<HANDLE>(file); }
NativeFile Native(HANDLE handle) { return reinterpret_cast<NativeFile>(handle); }

// `path` as the wide calls take it: whole, with the prefix that lifts their
// limit of 260 characters.
std::wstring LongPath(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path whole = std::filesystem::absolute(path, error);
  if (error) {
    whole = path;
  }
  std::wstring name = whole.make_preferred().native();
  if (name.starts_with(LR"(\\?\)")) {
    return name;
  }
  if (name.starts_with(LR"(\\)")) {
    return LR"(\\?\UNC\)" + name.substr(2);
  }
  return LR"(\\?\)" + name;
}

}  // namespace

bool IsDirectory(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(LongPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void CreateOneDirectory(const std::filesystem::path& path) {
  ::CreateDirectoryW(LongPath(path).c_str(), nullptr);
}

// Windows locks a file as it makes it, by the share mode of its writer, so no
// file is ever seen unlocked and the folder needs no lock.
FolderLock::FolderLock(const std::filesystem::path&, Kind) : held_(true) {}

FolderLock::~FolderLock() = default;

std::optional<CreatedFile> CreateLockedFile(const std::filesystem::path& path, const FolderLock&) {
  const std::wstring name = LongPath(path);
  // Shared for reading, and for the rename and removal that end it, but
  // never with a sweep, which opens it alone.
  const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  // The second handle keeps the file locked after the writing one is
  // closed, until it is renamed or removed.
  HANDLE lock = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), file, ::GetCurrentProcess(), &lock, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    ::CloseHandle(file);
    ::DeleteFileW(name.c_str());
    return std::nullopt;
  }
  return CreatedFile{.file = Native(file), .lock = Native(lock)};
}

void RemoveIfAbandoned(const std::filesystem::path& path) {
  // Opened alone: while its writer holds it, this fails.
  const HANDLE file =
      ::CreateFileW(LongPath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileInformationByHandle(file, &information) &&
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
          0) {
    FILE_DISPOSITION_INFO removal{TRUE};
    ::SetFileInformationByHandle(file, FileDispositionInfo, &removal, sizeof removal);
  }
  ::CloseHandle(file);
}

WriteOutcome WriteAll(NativeFile file, std::span<const unsigned char> bytes) {
  constexpr std::size_t kMostInOneCall = std::size_t{1} << 30;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto chunk = static_cast<DWORD>(std::min(bytes.size() - written, kMostInOneCall));
    DWORD done = 0;
    if (!::WriteFile(Handle(file), bytes.data() + written, chunk, &done, nullptr) || done == 0) {
      const DWORD error = ::GetLastError();
      return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? WriteOutcome::OutOfRoom
                                                                          : WriteOutcome::Failed;
    }
    written += done;
  }
  return WriteOutcome::Written;
}

std::optional<DiskSpace> SpaceAround(NativeFile, const std::filesystem::path& path) {
  ULARGE_INTEGER free{};
  ULARGE_INTEGER size{};
  const std::wstring folder = LongPath(path.parent_path()) + L'\\';
  if (!::GetDiskFreeSpaceExW(folder.c_str(), &free, &size, nullptr) || size.QuadPart == 0) {
    return std::nullopt;
  }
  return DiskSpace{.size = size.QuadPart, .free = free.QuadPart};
}

bool CloseFile(NativeFile file) { return ::CloseHandle(Handle(file)) != 0; }

bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void RemoveFile(const std::filesystem::path& path) { ::DeleteFileW(LongPath(path).c_str()); }

// Files are the system's handles, of which a process has no limit to raise;
// the C runtime's cap on its own streams does not touch them.
void RaiseOpenFileLimit() {}

}  // namespace vexa
