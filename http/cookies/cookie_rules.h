// The rules of HTTP cookies (RFC 6265, with the later draft's name prefixes):
// what a Set-Cookie line stores, and which stored cookies a request carries.
// Internal to the HTTP client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "text/text.h"

namespace vexa {

// Longer Set-Cookie values, and longer name=value pairs, are ignored; the
// Cookie line of a request stops before the pair that would make it longer
// than kLongestCookieLine. Servers refuse longer lines, and a hostile answer
// cannot make every later request huge.
inline constexpr std::size_t kLongestSetCookie = 5000;
inline constexpr std::size_t kLongestCookiePair = 4096;
inline constexpr std::size_t kLongestCookieLine = 8190;

// Where a request goes, as its cookies see it.
struct CookieOrigin {
  Text host;    // lower case; an IPv6 address without brackets
  Text path;    // the address's path, without its query
  bool secure;  // https, or this machine itself
};

// Seconds since the epoch; a session cookie never expires.
inline constexpr std::int64_t kSessionCookie = std::numeric_limits<std::int64_t>::max();

struct Cookie {
  Text name;
  Text value;
  Text domain;  // lower case, without a leading dot
  Text path;
  bool hostOnly = true;  // for the very host that set it, not for hosts under its domain
  bool secure = false;
  std::int64_t expiresAt = kSessionCookie;
};

// The cookie that the value of a Set-Cookie line from `origin` stores, at
// `now`; an expiry at or before `now` asks to delete the stored cookie of
// its name, domain and path. Nothing when the line must be ignored:
// malformed, too long, with a control byte, for a domain the origin may not
// set cookies for (another site's, or a public suffix such as "com"), or
// secure from an origin that is not.
std::optional<Cookie> ReadSetCookie(std::string_view line, const CookieOrigin& origin,
                                    std::int64_t now);

// Whether a request to `origin` carries the cookie (expiry aside).
bool CookieGoesTo(const Cookie& cookie, const CookieOrigin& origin);

// Whether the stored cookie keeps the incoming one of its name out: an origin
// that is not secure may not replace, delete or shadow a secure cookie of a
// domain above or below the incoming one's, on a path the secure one covers.
bool SecureCookieBlocks(const Cookie& stored, const Cookie& incoming, bool secureOrigin);

}  // namespace vexa
