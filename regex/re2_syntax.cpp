#include "regex/re2_syntax.h"

#include <charconv>

namespace vexa {

namespace {

// Escapes that RE2 reads as the component does, wherever they stand.
constexpr std::string_view kSharedEscapes = "dDwWnrtfv";

// A set that matches nothing and one that matches every character.
constexpr std::string_view kNothing = R"([^\x00-\x{10FFFF}])";
constexpr std::string_view kAnything = R"([\x00-\x{10FFFF}])";

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True when `count` hex digits follow `pattern[i]`.
bool HexDigitsFollow(std::string_view pattern, std::size_t i, std::size_t count) {
  if (i + count >= pattern.size()) {
    return false;
  }
  for (std::size_t k = 1; k <= count; ++k) {
    if (!IsHexDigit(pattern[i + k])) {
      return false;
    }
  }
  return true;
}

// Appends RE2's escape for the code point `codePoint`.
void AppendCodePoint(std::string& out, unsigned codePoint) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, codePoint, 16).ptr;
  out.append("\\x{").append(digits, end).append("}");
}

// Bytes of the UTF-8 character that starts at `text[i]` (1 for a stray byte).
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  std::size_t length = 1;
  while (i + length < text.size() &&
         (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

// Appends the RE2 form of the escape whose backslash is at `pattern[i]`, inside
// or outside a bracketed set; returns the index after the escape.
std::size_t AppendEscape(std::string& out, std::string_view pattern, std::size_t i, bool inSet) {
  if (i + 1 == pattern.size()) {
    out.push_back('\\');  // a trailing backslash, which RE2 rejects as the component does
    return i + 1;
  }
  const char c = pattern[i + 1];
  if (static_cast<unsigned char>(c) >= 0x80) {
    const std::size_t length = Utf8Length(pattern, i + 1);
    out.append(pattern.substr(i + 1, length));
    return i + 1 + length;
  }
  // RE2 reads escaped punctuation as itself, and digits as octal codes or
  // (refused) back references.
  const bool shared = !IsAsciiLetter(c) || kSharedEscapes.find(c) != std::string_view::npos ||
                      ((c == 'b' || c == 'B') && !inSet);
  if (shared) {
    out.append(pattern.substr(i, 2));
    return i + 2;
  }
  if (c == 's' || c == 'S') {
    out.append(c == 's' ? (inSet ? R"(\s\v)" : R"([\s\v])") : (inSet ? R"(\S)" : R"([^\s\v])"));
    return i + 2;
  }
  if (c == 'b') {
    AppendCodePoint(out, 8);  // a backspace inside a set
    return i + 2;
  }
  if (c == 'x' && HexDigitsFollow(pattern, i + 1, 2)) {
    out.append(pattern.substr(i, 4));
    return i + 4;
  }
  if (c == 'u' && HexDigitsFollow(pattern, i + 1, 4)) {
    out.append("\\x{").append(pattern.substr(i + 2, 4)).append("}");
    return i + 6;
  }
  if (c == 'c' && i + 2 < pattern.size() && IsAsciiLetter(pattern[i + 2])) {
    AppendCodePoint(out, static_cast<unsigned>(pattern[i + 2]) % 32);
    return i + 3;
  }
  // Any other escaped letter (\B inside a set among them) is the letter itself.
  out.push_back(c);
  return i + 2;
}

}  // namespace

std::string ToRe2Syntax(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 16);
  bool inSet = false;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\\') {
      i = AppendEscape(out, pattern, i, inSet);
    } else if (inSet) {
      // RE2 would read "[:" as the start of a POSIX class.
      out.append(c == '[' ? "\\[" : std::string_view(&c, 1));
      inSet = c != ']';
      ++i;
    } else if (c == '[' && pattern.substr(i, 2) == "[]") {
      out.append(kNothing);
      i += 2;
    } else if (c == '[' && pattern.substr(i, 3) == "[^]") {
      out.append(kAnything);
      i += 3;
    } else {
      out.push_back(c);
      inSet = c == '[';
      i += 1;
    }
  }
  return out;
}

}  // namespace vexa
