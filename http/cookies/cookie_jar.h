// A transfer's way to the process-wide cookie store, for requests that bring
// no cookies of their own: each request carries the store's cookies for its
// address, and what each answer sets or deletes goes to the store as soon as
// the answer's head has arrived, so the last answer to set a cookie wins.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string_view>

#include "http/cookies/cookie_rules.h"
#include "http/curl/url_target.h"
#include "text/text.h"

namespace vexa {

// Set-Cookie lines of one request's answer beyond these are ignored, interim
// heads included, so a head of endless cookies costs the store no more than a
// head of many.
inline constexpr std::size_t kMostCookiesPerAnswer = 50;

class CookieJar {
 public:
  explicit CookieJar(CURL* handle) : handle_(handle) {}

  // Gives the handle's next request the store's Cookie line for `target`;
  // before each request of the transfer, redirected ones included.
  void AimAt(const UrlTarget& target);

  // Takes every response header line of the request aimed at last; the
  // empty line that ends a head hands its cookies to the store.
  void SeeHeaderLine(std::string_view line);

 private:
  CURL* handle_;
  CookieOrigin origin_{};
  TextList setCookies_;             // the Set-Cookie values of the head arriving
  std::size_t setCookiesSeen_ = 0;  // in every head of the request
};

}  // namespace vexa
