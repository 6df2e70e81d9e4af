// The process-wide cookie store: what answers set, kept by domain, path and
// name, and the Cookie line that each request takes from it. Internal to the
// HTTP client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "http/cookies/cookie_rules.h"
#include "text/text.h"

namespace vexa {

// As browsers keep them: beyond these, the cookies used least recently (set,
// or sent with a request) leave first, so a server that sets new cookies with
// every answer cannot grow the store, or the work of every request, without
// end, nor push out a cookie that requests still carry.
inline constexpr std::size_t kMostCookiesPerDomain = 50;
inline constexpr std::size_t kMostCookies = 3000;

class CookieStore {
 public:
  // Takes in the cookies of one answer, in their order: each replaces the
  // stored cookie of its domain, path and name, or only deletes it when it
  // has expired by `now` (seconds since the epoch). What an origin that is
  // not secure sends cannot touch a secure cookie of the same name.
  void Take(const std::vector<Cookie>& cookies, bool secureOrigin, std::int64_t now);

  // The value of the Cookie line of a request to `origin` at `now`: the
  // cookies that go there, those with longer paths first, then those set
  // earlier; empty when none. The cookies in the line count as used now.
  // Only the host's domain and those above it are looked at, so cookies of
  // other hosts cost a request nothing.
  Text CookieLineFor(const CookieOrigin& origin, std::int64_t now);

 private:
  struct Stored {
    Cookie cookie;
    std::uint64_t setAt = 0;   // when the store took it, in the store's own count
    std::uint64_t usedAt = 0;  // when it was last set or sent, in that count
  };
  // A cookie's place: its domain and its name and path.
  struct Place {
    Text domain;
    Text key;
  };
  using Domain = std::map<Text, Stored>;  // by name, then path

  // With the mutex held.
  bool Blocked(const Cookie& incoming, bool secureOrigin) const;
  void Unindex(const Stored& stored);
  void Store(const Cookie& cookie);
  void MarkUsed(Stored& stored);
  void Forget(const Place& place);
  void DropExpired(const Text& domain, std::int64_t now);
  void DropLeastUsedBeyondBounds(const Text& domain);

  std::mutex mutex_;
  std::map<Text, Domain, std::less<>> domains_;  // found by a view of the host's labels
  std::map<std::uint64_t, Place> byUsedAt_;      // least recently used first
  // The secure cookies by name: what plain http must not touch, found
  // without a walk through every domain.
  std::multimap<Text, const Stored*> secureByName_;
  std::uint64_t clock_ = 0;  // counts every set and every use
};

}  // namespace vexa
