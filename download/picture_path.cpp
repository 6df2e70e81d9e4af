#include "download/picture_path.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "text/page_conversion.h"
#include "text/text.h"

namespace vexa {
namespace {

// Names that Windows keeps for devices, whatever extension follows.
constexpr std::array<std::string_view, 22> kDeviceNames = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

// True for a byte that no Windows file name holds.
bool IsForbiddenByte(unsigned char byte) {
  return byte < 0x20 || std::string_view(":*?\"<>|").find(static_cast<char>(byte)) !=
                            std::string_view::npos;
}

// True when `name` (UTF-8, one path segment, not empty) can be a file or
// folder name on Windows as well: no forbidden byte, no final dot or blank,
// no device name before the first dot.
bool IsPortableSegment(std::string_view name) {
  if (std::any_of(name.begin(), name.end(),
                  [](char byte) { return IsForbiddenByte(static_cast<unsigned char>(byte)); }) ||
      name.back() == '.' || name.back() == ' ') {
    return false;
  }
  std::string_view stem = name.substr(0, name.find('.'));
  stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
  const Text lowered = AsciiLower(stem);
  return std::find(kDeviceNames.begin(), kDeviceNames.end(), lowered) == kDeviceNames.end();
}

// Hands each segment of `name` (code page 936) to `take` as UTF-8; false when
// the name is absolute or a segment is refused. Empty segments between
// separators are skipped, as both systems do.
bool ForEachSegment(std::string_view name, const std::function<void(std::string_view)>& take) {
  // In UTF-8 a separator byte is always the separator itself, never the
  // second byte of a character.
  const std::string utf8 = AnsiToUtf8(name);
  if (!utf8.empty() && (utf8.front() == '\\' || utf8.front() == '/')) {
    return false;
  }
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start < utf8.size()) {
    const std::size_t end = std::min(utf8.find_first_of("\\/", start), utf8.size());
    const std::string_view segment = std::string_view(utf8).substr(start, end - start);
    if (!segment.empty()) {
      if (!IsPortableSegment(segment)) {
        return false;
      }
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::for_each(segments.begin(), segments.end(), take);
  return true;
}

// Appends the segments of `name` (code page 936) to `path`; false when the
// name is refused.
bool AppendRelative(std::filesystem::path& path, std::string_view name) {
  return ForEachSegment(name, [&](std::string_view segment) {
    path /= std::filesystem::path(std::u8string(segment.begin(), segment.end()));
  });
}

// `utf8` with every character case-folded, as Windows matches file names
// whatever their letters' case.
std::string FoldCase(std::string_view utf8) {
  std::string folded;
  folded.reserve(utf8.size());
  const auto length = static_cast<std::int32_t>(utf8.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 character = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(utf8.data()), at, length, character);
    character = u_foldCase(std::max<UChar32>(character, 0), U_FOLD_CASE_DEFAULT);
    char bytes[U8_MAX_LENGTH];
    std::int32_t written = 0;
    U8_APPEND_UNSAFE(bytes, written, character);
    folded.append(bytes, static_cast<std::size_t>(written));
  }
  return folded;
}

}  // namespace

std::optional<std::filesystem::path> DownloadFolderPath(const std::filesystem::path& programDirectory,
                                                        std::string_view folderName) {
  std::filesystem::path folder = programDirectory;
  if (!AppendRelative(folder, folderName)) {
    return std::nullopt;
  }
  return folder;
}

std::optional<std::filesystem::path> PictureFilePath(const std::filesystem::path& programDirectory,
                                                     std::string_view folderName,
                                                     std::string_view baseName) {
  std::optional<std::filesystem::path> path = DownloadFolderPath(programDirectory, folderName);
  if (!path || baseName.empty() || !AppendRelative(*path, Text(baseName) + ".jpg")) {
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> ComparableBaseName(std::string_view baseName) {
  std::string name;
  const auto append = [&](std::string_view segment) {
    name += name.empty() ? "" : "/";
    name += FoldCase(segment);
  };
  if (baseName.empty() || !ForEachSegment(Text(baseName) + ".jpg", append)) {
    return std::nullopt;
  }
  return name;
}

}  // namespace vexa
