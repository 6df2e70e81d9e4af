/*
 * Reads a Retry-After value as a count of seconds when it is all digits, or else as an HTTP date
 * through libcurl. Blanks are trimmed first, and either way the wait is capped at
 * kLongestRetryAfter.
 */
#include "http/request/retry_after.h"

#include <curl/curl.h>

#include <algorithm>
#include <string>

namespace vexa {

std::optional<std::chrono::seconds> ReadRetryAfter(std::string_view value,
                                                   std::chrono::system_clock::time_point now) {
  const std::size_t first = value.find_first_not_of(" \t");
  const std::size_t last = value.find_last_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return std::nullopt;
  }
  value = value.substr(first, last - first + 1);
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    // Counted up to just past the bound, so that no count of digits overflows.
    long long seconds = 0;
    for (const char digit : value) {
      // With the 86400-second bound, "999999" reaches 99999 at its fifth digit and is held at
      // 86401 from then on. The min below then gives 86400.
      seconds = std::min<long long>(seconds * 10 + (digit - '0'), kLongestRetryAfter.count() + 1);
    }
    return std::min(std::chrono::seconds(seconds), kLongestRetryAfter);
  }
  // curl_getdate gives -1 for a text it cannot read as a date.
  const std::time_t date = curl_getdate(std::string(value).c_str(), nullptr);
  if (date < 0) {
    return std::nullopt;
  }
  // Rounded up to whole seconds, so a date 1.2 s ahead gives a wait of 2 s.
  const auto wait = std::chrono::ceil<std::chrono::seconds>(
      std::chrono::system_clock::from_time_t(date) - now);
  return std::clamp(wait, std::chrono::seconds(0), kLongestRetryAfter);
}

}  // namespace vexa
