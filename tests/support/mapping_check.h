// Checks a code page 936 text's UTF-8 mapping character by character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/mapped_utf8.h"
#include "text/page_conversion.h"

namespace vexa::testing_support {

// The offset in `mapped.utf8` of the first character that is not what the
// bytes of `text` it maps to convert to; npos when every character is. A
// character is a run of UTF-8 bytes with one origin.
inline std::size_t FirstCharacterNotMappingBack(std::string_view text, const MappedUtf8& mapped) {
  for (std::size_t start = 0, end = 0; start < mapped.utf8.size(); start = end) {
    end = start + 1;
    while (end < mapped.utf8.size() && mapped.origins[end] == mapped.origins[start]) {
      ++end;
    }
    const std::uint32_t from = mapped.origins[start];
    const std::uint32_t to = mapped.origins[end];
    if (from >= to || AnsiToUtf8(text.substr(from, to - from)) !=
                          std::string_view(mapped.utf8).substr(start, end - start)) {
      return start;
    }
  }
  return std::string::npos;
}

}  // namespace vexa::testing_support
