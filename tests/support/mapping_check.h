// Checks a code page 936 text's UTF-8 mapping character by character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/mapped_utf8.h"
#include "text/page_conversion.h"

namespace vexa::testing_support {

// The end of the UTF-8 character that starts at `utf8[start]`.
inline std::size_t Utf8CharacterEnd(std::string_view utf8, std::size_t start) {
  std::size_t end = start + 1;
  while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
    ++end;
  }
  return end;
}

// The offset in the UTF-8 form of the first character that is not what the
// bytes of `text` it maps to convert to, or whose origin is not after the
// one before; npos when every character is, the form starts at origin 0 and
// ends at the text's end.
inline std::size_t FirstCharacterNotMappingBack(std::string_view text, const MappedUtf8& mapped) {
  const std::string_view utf8 = mapped.Utf8();
  if (mapped.Origin(0) != 0 || mapped.Origin(utf8.size()) != text.size()) {
    return 0;
  }
  for (std::size_t start = 0, end = 0; start < utf8.size(); start = end) {
    end = Utf8CharacterEnd(utf8, start);
    const std::size_t from = mapped.Origin(start);
    const std::size_t to = mapped.Origin(end);
    if (from >= to || AnsiToUtf8(text.substr(from, to - from)) != utf8.substr(start, end - start)) {
      return start;
    }
  }
  return std::string::npos;
}

}  // namespace vexa::testing_support
