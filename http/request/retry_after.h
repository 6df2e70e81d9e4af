// The wait that an answer's Retry-After asks for.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace vexa {

// The longest wait a Retry-After is read as: a host that asks for longer is
// taken to ask for this.
inline constexpr std::chrono::seconds kLongestRetryAfter = std::chrono::hours(24);

// The wait that the Retry-After value `value` asks for at `now`: a count of
// seconds, or an HTTP date (none for a date passed), at most
// kLongestRetryAfter; none when it is neither.
std::optional<std::chrono::seconds> ReadRetryAfter(std::string_view value,
                                                   std::chrono::system_clock::time_point now);

}  // namespace vexa
