#include "http/cookies/cookie_jar.h"

#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "http/cookies/cookie_store.h"

namespace vexa {
namespace {

// Never destroyed: detached workers may still reach the cookies while the
// process runs its exit handlers.
CookieStore& ProcessCookies() {
  static auto* const store = new CookieStore;
  return *store;
}

// This machine itself counts as secure, as it does for libcurl and browsers;
// `host` is in lower case.
bool IsSecure(const UrlTarget& target, std::string_view host) {
  return target.scheme == "https" || host == "localhost" || host == "127.0.0.1" || host == "::1";
}

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

void CookieJar::AimAt(const UrlTarget& target) {
  std::string_view host = target.host;
  // Cookies know an IPv6 host by its address, without the brackets.
  if (host.starts_with('[') && host.ends_with(']')) {
    host = host.substr(1, host.size() - 2);
  }
  Text lower = AsciiLower(host);
  const bool secure = IsSecure(target, lower);
  origin_ = CookieOrigin{std::move(lower), target.path, secure};
  setCookies_.clear();
  setCookiesSeen_ = 0;
  const Text line = ProcessCookies().CookieLineFor(origin_, Now());
  curl_easy_setopt(handle_, CURLOPT_COOKIE, line.empty() ? nullptr : line.c_str());
}

void CookieJar::SeeHeaderLine(std::string_view line) {
  constexpr std::string_view kSetCookie = "set-cookie:";
  if (StartsWithIgnoringAsciiCase(line, kSetCookie)) {
    if (setCookiesSeen_++ >= kMostCookiesPerAnswer) {
      return;
    }
    line.remove_prefix(kSetCookie.size());
    while (line.ends_with('\n') || line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    setCookies_.emplace_back(line);
  } else if (line == "\r\n" || line == "\n") {
    const std::int64_t now = Now();
    std::vector<Cookie> cookies;
    for (const Text& value : setCookies_) {
      if (std::optional<Cookie> cookie = ReadSetCookie(value, origin_, now)) {
        cookies.push_back(std::move(*cookie));
      }
    }
    setCookies_.clear();
    if (!cookies.empty()) {
      ProcessCookies().Take(cookies, origin_.secure, now);
    }
  }
}

}  // namespace vexa
