// How libcurl reads an address. Internal to the HTTP client.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"

namespace vexa {

// How libcurl reads an absolute http or https address.
struct UrlTarget {
  Text scheme;
  Text host;
  long port = 0;  // explicit, or the scheme's default
  Text hostLine;  // host, with ":port" when the port is not the default
  Text path;      // "/" at least, without the query
};

// Whether two targets name the same host and port, as written.
inline bool SameHostAndPort(const UrlTarget& one, const UrlTarget& other) {
  return one.host == other.host && one.port == other.port;
}

// Whether the text holds a control byte (0x00-0x1F or 0x7F). An address that
// does cannot be used: on the wire it would end or split the request line
// and the lines that repeat the address.
bool HoldsControlByte(std::string_view text);

// Nothing when libcurl cannot read the address as an http or https one, or
// when it holds a control byte.
std::optional<UrlTarget> ReadUrlTarget(std::string_view url);

}  // namespace vexa
