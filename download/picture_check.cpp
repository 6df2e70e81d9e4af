#include "download/picture_check.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vexa {
namespace {

using Bytes = std::span<const unsigned char>;
using namespace std::string_view_literals;

bool StartsWith(Bytes bytes, std::string_view prefix, std::size_t at = 0) {
  return bytes.size() >= at + prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char expected, unsigned char byte) {
                      return static_cast<unsigned char>(expected) == byte;
                    });
}

std::uint32_t LittleEndian32(Bytes bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// "BM" alone starts many texts: a bitmap also has its reserved field zero
// and an information header of one of the sizes that exist.
bool IsBitmap(Bytes bytes) {
  constexpr std::array<std::uint32_t, 7> kInfoHeaderSizes = {12, 40, 52, 56, 64, 108, 124};
  return StartsWith(bytes, "BM") && bytes.size() >= 18 && LittleEndian32(bytes, 6) == 0 &&
         std::find(kInfoHeaderSizes.begin(), kInfoHeaderSizes.end(), LittleEndian32(bytes, 14)) !=
             kInfoHeaderSizes.end();
}

// An ISO media file whose brand is a still picture's, not a video's.
bool IsHeifFamily(Bytes bytes) {
  constexpr std::array<std::string_view, 10> kPictureBrands = {
      "avif", "avis", "heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
  return StartsWith(bytes, "ftyp", 4) &&
         std::any_of(kPictureBrands.begin(), kPictureBrands.end(),
                     [&](std::string_view brand) { return StartsWith(bytes, brand, 8); });
}

bool HasPictureSignature(Bytes bytes) {
  return StartsWith(bytes, "\xFF\xD8\xFF") || StartsWith(bytes, "\x89PNG\r\n\x1A\n") ||
         StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a") ||
         (StartsWith(bytes, "RIFF") && StartsWith(bytes, "WEBP", 8)) || IsBitmap(bytes) ||
         StartsWith(bytes, "II*\0"sv) || StartsWith(bytes, "MM\0*"sv) || IsHeifFamily(bytes) ||
         StartsWith(bytes, "\0\0\1\0"sv);
}

bool IsTextByte(unsigned char byte) {
  return byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' ||
         (byte >= 0x20 && byte < 0x7F);
}

// How many bytes the UTF-8 character led by `byte` takes; 0 for a byte that
// cannot lead one.
std::size_t Utf8Length(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) {
    return 2;
  }
  if (byte >= 0xE0 && byte <= 0xEF) {
    return 3;
  }
  return byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
}

// Markup (a "<" after blanks), or nothing but readable characters in ASCII
// or UTF-8: the beginning of a page or a message, not of a picture. A
// character cut off by the end of `bytes` still counts as readable.
bool BeginsLikeMarkupOrText(Bytes bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) {
    bytes = bytes.subspan(3);
  }
  const auto content = std::find_if(bytes.begin(), bytes.end(), [](unsigned char byte) {
    return byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r';
  });
  if (content != bytes.end() && *content == '<') {
    return true;
  }
  for (std::size_t i = 0; i < bytes.size();) {
    if (IsTextByte(bytes[i])) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8Length(bytes[i]);
    if (length == 0) {
      return false;
    }
    for (std::size_t k = 1; k < length && i + k < bytes.size(); ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) {
        return false;
      }
    }
    i += length;
  }
  return true;
}

}  // namespace

bool HoldsPicture(Bytes leadingBytes, std::string_view mediaType) {
  if (leadingBytes.empty()) {
    return false;
  }
  return HasPictureSignature(leadingBytes) ||
         (mediaType.starts_with("image/") && !BeginsLikeMarkupOrText(leadingBytes));
}

bool IsPictureAnswer(const DownloadResult& answer) {
  return answer.complete && answer.status >= 200 && answer.status < 300 &&
         HoldsPicture(answer.leadingBytes, answer.contentType);
}

}  // namespace vexa
