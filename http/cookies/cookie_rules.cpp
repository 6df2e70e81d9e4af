#include "http/cookies/cookie_rules.h"

#include <curl/curl.h>
#include <libpsl.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace vexa {
namespace {

// Blanks as cookies know them: spaces and tabs. (Trim takes full-width
// spaces as well, and leaves tabs.)
constexpr std::string_view kBlanks = " \t";

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A control byte other than the tab would end or split the request's Cookie line.
bool HoldsCookieControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

bool IsAddress(std::string_view host) {
  return host.find(':') != std::string_view::npos ||
         host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// The public suffix list of the system, else the library's own copy; never
// freed, as cookies may still be read while the process exits.
const psl_ctx_t* PublicSuffixes() {
  static const psl_ctx_t* const suffixes = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest != nullptr ? latest : psl_builtin();
  }();
  return suffixes;
}

bool IsPublicSuffix(const Text& domain) {
  const psl_ctx_t* suffixes = PublicSuffixes();
  return suffixes != nullptr && psl_is_public_suffix(suffixes, domain.c_str()) != 0;
}

// Whether `host` is `domain` or a host under it, by whole labels.
bool DomainMatches(std::string_view host, std::string_view domain) {
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

// For whom a cookie from `host` that names `domain` is.
enum class DomainScope { kRefused, kHostOnly, kDomainsHosts };

// A host may name itself, or a domain above it that is no public suffix; a
// public suffix or an address that names itself sets a cookie for itself alone.
DomainScope ScopeOf(const Text& host, const Text& domain) {
  if (host == domain) {
    return IsAddress(host) || IsPublicSuffix(domain) ? DomainScope::kHostOnly
                                                     : DomainScope::kDomainsHosts;
  }
  const psl_ctx_t* suffixes = PublicSuffixes();
  const bool acceptable =
      !IsAddress(host) && DomainMatches(host, domain) && suffixes != nullptr &&
      psl_is_cookie_domain_acceptable(suffixes, host.c_str(), domain.c_str()) != 0;
  return acceptable ? DomainScope::kDomainsHosts : DomainScope::kRefused;
}

// The directory of the request's path, where a cookie without a Path applies.
Text DefaultPath(std::string_view requestPath) {
  const std::size_t lastSlash = requestPath.rfind('/');
  if (!requestPath.starts_with('/') || lastSlash == 0) {
    return "/";
  }
  return Text(requestPath.substr(0, lastSlash));
}

bool PathMatches(std::string_view requestPath, std::string_view cookiePath) {
  return requestPath.starts_with(cookiePath) &&
         (requestPath.size() == cookiePath.size() || cookiePath.ends_with('/') ||
          requestPath[cookiePath.size()] == '/');
}

// Max-Age: whole seconds from now; zero or less deletes. Nothing when the
// value is no number, so the attribute is ignored.
std::optional<std::int64_t> MaxAgeExpiry(std::string_view value, std::int64_t now) {
  const bool negative = value.starts_with('-');
  const std::string_view digits = negative ? value.substr(1) : value;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  if (negative) {
    return std::numeric_limits<std::int64_t>::min();
  }
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  if (error != std::errc{} || seconds > kSessionCookie - 1 - now) {
    return kSessionCookie - 1;  // as far ahead as can be told from a session cookie
  }
  return seconds == 0 ? std::numeric_limits<std::int64_t>::min() : now + seconds;
}

// Expires: a date as libcurl reads them; nothing when it cannot.
std::optional<std::int64_t> DateExpiry(std::string_view value) {
  const std::string date(value);
  const time_t at = curl_getdate(date.c_str(), nullptr);
  if (at == -1) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(at);
}

// The name prefixes that a server uses to ask for a cookie that only a secure
// origin may set, and with "__Host-" only for its own host and, by its own
// Path attribute, every path.
bool KeepsItsPrefixsPromise(const Cookie& cookie, bool pathGiven) {
  if (cookie.name.starts_with("__Secure-")) {
    return cookie.secure;
  }
  if (cookie.name.starts_with("__Host-")) {
    return cookie.secure && cookie.hostOnly && pathGiven && cookie.path == "/";
  }
  return true;
}

// The attributes after the name=value pair, each applied to `cookie` in turn;
// false when they make the cookie one to ignore.
bool ApplyAttributes(std::string_view attributes, const CookieOrigin& origin, std::int64_t now,
                     Cookie& cookie) {
  std::optional<std::int64_t> maxAge;
  std::optional<std::int64_t> expires;
  std::optional<Text> domain;
  std::optional<Text> path;
  while (!attributes.empty()) {
    const std::size_t end = std::min(attributes.find(';'), attributes.size());
    const std::string_view attribute = attributes.substr(0, end);
    attributes.remove_prefix(std::min(end + 1, attributes.size()));
    const std::size_t equals = attribute.find('=');
    const Text name = AsciiLower(Trimmed(attribute.substr(0, equals)));
    const std::string_view value = equals == std::string_view::npos
                                       ? std::string_view{}
                                       : Trimmed(attribute.substr(equals + 1));
    if (name == "expires") {
      if (const auto at = DateExpiry(value)) {
        expires = at;
      }
    } else if (name == "max-age") {
      if (const auto at = MaxAgeExpiry(value, now)) {
        maxAge = at;
      }
    } else if (name == "domain" && value != "." && !value.empty()) {
      // One leading dot is an old spelling, dropped; a domain that still
      // begins with a dot matches no host, so its cookie is refused. "."
      // alone names none, as if there were no Domain.
      domain = AsciiLower(value.starts_with('.') ? value.substr(1) : value);
    } else if (name == "path") {
      path = value.starts_with('/') ? Text(value) : DefaultPath(origin.path);
    } else if (name == "secure") {
      cookie.secure = true;
    }
  }
  cookie.expiresAt = maxAge.value_or(expires.value_or(kSessionCookie));
  const DomainScope scope = domain ? ScopeOf(origin.host, *domain) : DomainScope::kHostOnly;
  if (scope == DomainScope::kRefused) {
    return false;
  }
  cookie.domain = domain ? std::move(*domain) : origin.host;
  cookie.hostOnly = scope == DomainScope::kHostOnly;
  cookie.path = path ? std::move(*path) : DefaultPath(origin.path);
  return KeepsItsPrefixsPromise(cookie, path.has_value());
}

}  // namespace

std::optional<Cookie> ReadSetCookie(std::string_view line, const CookieOrigin& origin,
                                    std::int64_t now) {
  line = Trimmed(line);
  if (line.size() > kLongestSetCookie || HoldsCookieControlByte(line)) {
    return std::nullopt;
  }
  const std::size_t pairEnd = std::min(line.find(';'), line.size());
  const std::string_view pair = line.substr(0, pairEnd);
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) {
    return std::nullopt;
  }
  Cookie cookie;
  cookie.name = Trimmed(pair.substr(0, equals));
  cookie.value = Trimmed(pair.substr(equals + 1));
  // A tab may stand in a value, never in a name, which the store keys by.
  if (cookie.name.empty() || cookie.name.find('\t') != Text::npos ||
      cookie.name.size() + cookie.value.size() > kLongestCookiePair) {
    return std::nullopt;
  }
  const std::string_view attributes = line.substr(std::min(pairEnd + 1, line.size()));
  if (!ApplyAttributes(attributes, origin, now, cookie) || (cookie.secure && !origin.secure)) {
    return std::nullopt;
  }
  return cookie;
}

bool CookieGoesTo(const Cookie& cookie, const CookieOrigin& origin) {
  if (cookie.secure && !origin.secure) {
    return false;
  }
  const bool domainMatches =
      cookie.hostOnly ? origin.host == cookie.domain
                      : !IsAddress(origin.host) && DomainMatches(origin.host, cookie.domain);
  return domainMatches && PathMatches(origin.path, cookie.path);
}

bool SecureCookieBlocks(const Cookie& stored, const Cookie& incoming, bool secureOrigin) {
  return !secureOrigin && stored.secure && stored.name == incoming.name &&
         (DomainMatches(stored.domain, incoming.domain) ||
          DomainMatches(incoming.domain, stored.domain)) &&
         PathMatches(incoming.path, stored.path);
}

}  // namespace vexa
