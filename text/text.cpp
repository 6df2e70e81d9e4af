/*
 * Implements the byte-string helpers for code page 936 text: ASCII case changes, trimming of ASCII
 * and full-width spaces, splitting, byte-exact replacement and joining. Case changes and splitting
 * step through the text one whole character at a time with CharacterLength, so the second byte of
 * a two-byte character is never read as an ASCII letter or a separator start; replacement, joining
 * and trimming work on raw bytes.
 */
#include "text/text.h"

#include <algorithm>

namespace vexa {

namespace {

constexpr std::string_view kAsciiSpace = " ";
constexpr std::string_view kFullWidthSpace = "\xA1\xA1";

// Calls `change` on every byte that starts a character, leaving second bytes alone.
template <typename Change>
Text ChangeCharacterStarts(std::string_view text, Change change) {
  // The loop reads CharacterLength from the copy as it changes it, which holds because both
  // changers leave bytes of 0x80 or more as they are, so no character's length moves.
  Text result(text);
  // Example: for "\xC4" "A" the lead byte at 0 gives length 2, so the "A" at 1 is skipped and
  // stays upper case.
  for (std::size_t i = 0; i < result.size(); i += CharacterLength(result, i)) {
    result[i] = change(result[i]);
  }
  return result;
}

}  // namespace

char AsciiLowerByte(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

char AsciiUpperByte(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

bool AsciiEqualIgnoreCase(char a, char b) {
  return AsciiLowerByte(a) == AsciiLowerByte(b);
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), AsciiEqualIgnoreCase);
}

Text AsciiLower(std::string_view text) {
  return ChangeCharacterStarts(text, AsciiLowerByte);
}

Text AsciiUpper(std::string_view text) {
  return ChangeCharacterStarts(text, AsciiUpperByte);
}

Text Trim(std::string_view text) {
  // Each pass removes one ASCII space (one byte) or one full-width space (two bytes); " \xA1\xA1x"
  // loses three bytes and becomes "x".
  while (text.starts_with(kAsciiSpace) || text.starts_with(kFullWidthSpace)) {
    text.remove_prefix(text.starts_with(kAsciiSpace) ? kAsciiSpace.size() : kFullWidthSpace.size());
  }
  while (text.ends_with(kAsciiSpace) || text.ends_with(kFullWidthSpace)) {
    text.remove_suffix(text.ends_with(kAsciiSpace) ? kAsciiSpace.size() : kFullWidthSpace.size());
  }
  return Text(text);
}

TextList SplitText(std::string_view text, std::string_view separator) {
  TextList pieces;
  if (text.empty()) {
    return pieces;
  }
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t pieceStart = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // A separator counts only where a character starts; otherwise the scan moves a whole character
    // on, so a match that begins on a second byte never cuts.
    if (text.substr(i).starts_with(separator)) {
      pieces.emplace_back(text.substr(pieceStart, i - pieceStart));
      i += separator.size();
      pieceStart = i;
    } else {
      i += CharacterLength(text, i);
    }
  }
  // Example: "a,,b" with "," gives "a", "" and "b"; "a," gives only "a", because an empty tail is
  // not added here.
  if (pieceStart < text.size()) {
    pieces.emplace_back(text.substr(pieceStart));
  }
  return pieces;
}

Text ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) {
    return Text(text);
  }
  Text result;
  result.reserve(text.size());
  std::size_t start = 0;
  // Each search starts after the previous match, so the replacement is never searched again and
  // matches do not overlap: "aaa" with "aa" replaced gives one replacement and a trailing "a".
  for (std::size_t found = text.find(from); found != std::string_view::npos;
       found = text.find(from, start)) {
    result.append(text.substr(start, found - start)).append(to);
    start = found + from.size();
  }
  result.append(text.substr(start));
  return result;
}

Text JoinTexts(const TextList& pieces, std::string_view separator) {
  Text result;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The separator goes before every piece but the first; an empty list gives the empty text.
    if (i > 0) {
      result.append(separator);
    }
    result.append(pieces[i]);
  }
  return result;
}

}  // namespace vexa
