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

class MappedUtf8 {
 public:
  // The characters of the text; bytes that do not form a character are U+FFFD.
  std::string_view Utf8() const {
    return std::string_view(utf8_).substr(0, utf8_.size() - kPadding);
  }

  // The offset in the code page 936 text of the character that starts at
  // byte `at` of the UTF-8 form; the text's length for the form's end. A
  // byte inside a character gives the offset after that character.
  std::size_t Origin(std::size_t at) const;

 private:
  friend std::optional<MappedUtf8> MapToUtf8(std::string_view text);

  // Every byte of the form weighs what it moves the origin on: the first
  // byte of a character the character's bytes in the text (1 or 2), any other
  // byte nothing. Instead of an origin per byte (four bytes for every one),
  // the way back keeps the origin at the start of every block of 64 bytes
  // and one bit per byte, set on the first byte of a two-byte character;
  // where characters start the form itself tells.
  static constexpr std::size_t kBlockBytes = 64;
  // Bytes after the form, so that the way back reads its last bytes a word
  // at a time, and the conversion writes every character as four bytes.
  static constexpr std::size_t kPadding = 8;

  // The form followed by the padding.
  std::string utf8_;
  // Per block (the last one may hold nothing but the form's end), the origin
  // of its first byte.
  std::vector<std::uint32_t> blockOrigins_;
  // Per block, the bits of the first bytes of two-byte characters.
  std::vector<std::uint64_t> twoByteStarts_;
};

// All of `text` (a NUL byte being a character like any other) in UTF-8, with
// the way back. Nothing when ICU fails or the text has 4 GiB or more.
std::optional<MappedUtf8> MapToUtf8(std::string_view text);

}  // namespace vexa
