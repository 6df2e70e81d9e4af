// A code page 936 text in UTF-8 together with the way back to the text's own
// bytes, so that a search over the UTF-8 form can hand back exact pieces of
// the original text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

struct MappedUtf8 {
  // The characters of the text; bytes that do not form a character are U+FFFD.
  std::string utf8;
  // For every byte of `utf8`, the offset in the code page 936 text of the
  // character that it belongs to; one more entry holds the text's length.
  std::vector<std::uint32_t> origins;
};

// All of `text` (a NUL byte being a character like any other) in UTF-8, with
// its origins. Nothing when ICU fails or the text has 4 GiB or more.
std::optional<MappedUtf8> MapToUtf8(std::string_view text);

}  // namespace vexa
