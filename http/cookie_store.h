// Cookie lines in libcurl's file format, kept by their domain, path and name:
// the process-wide store that transfers take copies of and fold their
// changes back into. Internal to the HTTP client.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "text/text.h"

namespace vexa {

class CookieStore {
 public:
  TextList Lines() const;

  // Takes in what one transfer changed between holding `before` and holding
  // `after`: a line that is new or differs from the one it was given
  // replaces the stored line of its domain, path and name, and a cookie it no
  // longer holds leaves the store. Lines it was given and kept unchanged are
  // not written back, so they never undo a newer change made elsewhere. A
  // cookie that had expired by `now` (seconds since the epoch) on its own
  // leaves only when the store still holds that very line.
  void Fold(const TextList& before, const TextList& after, std::int64_t now);

 private:
  mutable std::mutex mutex_;
  std::map<Text, Text> cookies_;
};

}  // namespace vexa
