/*
 * Gathers the name=value pairs of a response header block's Set-Cookie lines into one cookie text
 * joined by "; ".
 */
#include "http/request/received_cookies.h"

#include "text/marker_search.h"

namespace vexa {
namespace {

// The line with every "Set-Cookie:" removed, ASCII case ignored.
Text WithoutSetCookie(std::string_view line) {
  constexpr std::string_view marker = "Set-Cookie:";
  Text rest;
  Position from = 1;
  for (Position found = FindForward(line, marker, from, true); found != kNotFound;
       found = FindForward(line, marker, from, true)) {
    // Positions are 1-based: for "Set-Cookie:a=1", found is 1 and from becomes 12, so the tail
    // from index 11 gives "a=1".
    rest += line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(found - from));
    from = found + static_cast<Position>(marker.size());
  }
  if (static_cast<std::size_t>(from - 1) < line.size()) {
    rest += line.substr(static_cast<std::size_t>(from - 1));
  }
  return rest;
}

}  // namespace

Text ReceivedCookies(std::string_view headerBlock) {
  Text cookies;
  for (const Text& line : SplitText(headerBlock, "\r\n")) {
    if (TextBefore(line, ": ") != "Set-Cookie") {
      continue;
    }
    const bool hasAttributes = FindForward(line, ";") != kNotFound;
    // With attributes, only the text up to the first ";" is kept, so "Set-Cookie: id=7; Path=/"
    // gives "id=7".
    cookies += Trim(hasAttributes ? TextBetween(line, "Set-Cookie:", ";") : WithoutSetCookie(line));
    cookies += "; ";
  }
  // Drops the last "; "; no matching line leaves the text empty.
  if (!cookies.empty()) {
    cookies.resize(cookies.size() - 2);
  }
  return cookies;
}

}  // namespace vexa
