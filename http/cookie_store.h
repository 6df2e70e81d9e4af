// Cookie lines in libcurl's file format, kept by their domain, path and name:
// the process-wide store that transfers take copies of and fold their
// changes back into. Internal to the HTTP client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>

#include "text/text.h"

namespace vexa {

// As browsers keep them: beyond these, the cookies set longest ago leave
// first, so a server that sets new cookies with every answer cannot grow the
// store, or the work of every transfer, without end.
inline constexpr std::size_t kMostCookiesPerDomain = 50;
inline constexpr std::size_t kMostCookies = 3000;

class CookieStore {
 public:
  // The lines of the host's domain and of the domains above it (ASCII case
  // ignored): all that libcurl could send to that host, whose own rules then
  // pick what it sends. Cookies of other hosts cost a transfer nothing.
  TextList LinesFor(std::string_view host) const;

  // Takes in what one transfer changed between holding `before` and holding
  // `after`: a line that is new or differs from the one it was given
  // replaces the stored line of its domain, path and name, and a cookie it no
  // longer holds leaves the store. Lines it was given and kept unchanged are
  // not written back, so they never undo a newer change made elsewhere. A
  // cookie that had expired by `now` (seconds since the epoch) on its own
  // leaves only when the store still holds that very line. Of two given
  // lines with one key, the later is what the transfer was given last.
  void Fold(const TextList& before, const TextList& after, std::int64_t now);

 private:
  struct Cookie {
    Text line;
    std::uint64_t setAt = 0;  // when the store took it, in the store's own count
  };
  // A cookie's place: its domain (lower case, without a leading dot) and key.
  struct Place {
    Text domain;
    Text key;
  };

  // With the mutex held.
  const Cookie* Stored(const Place& place) const;
  void Store(const Text& key, const Text& line);
  void Forget(const Place& place);
  void DropOldestBeyondBounds(const Text& domain);

  mutable std::mutex mutex_;
  std::map<Text, std::map<Text, Cookie>> domains_;  // by domain, then key
  std::map<std::uint64_t, Place> bySetAt_;          // oldest first
  std::uint64_t sets_ = 0;
};

}  // namespace vexa
