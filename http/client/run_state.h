// The state that every call and transfer of the HTTP client reads: whether
// the client is stopping, and its time-outs. Never destroyed, so that
// detached workers still inside the client while the process exits find it
// intact.
#pragma once

#include <chrono>
#include <cstdint>

namespace vexa {

// True once StopHttpClient has begun; never false again.
bool HttpClientStopping();

// Makes the stop visible to every call and transfer; the rest of the stop
// is StopHttpClient's.
void MarkHttpClientStopping();

// How long a transfer may take to connect, and how long it may go without
// receiving a byte, before it ends. The defaults are those of the system
// service the design relied on; tests shorten them. Once connected, a
// transfer must also move at least kSlowestBytesPerSecond on average over
// each `slowWindow`, or it ends: a server that sends a byte now and then
// never stalls, yet must not hold a place at its host for ever.
// A connection kept open for the next request to its host is closed once
// it has gone `keptIdle` unused.
struct HttpTimeouts {
  std::chrono::seconds connect{60};
  std::chrono::seconds stall{30};
  std::chrono::seconds slowWindow{60};
  std::chrono::seconds keptIdle{60};
};

inline constexpr std::uint64_t kSlowestBytesPerSecond = 1024;

void SetHttpTimeouts(HttpTimeouts timeouts);
HttpTimeouts CurrentHttpTimeouts();

}  // namespace vexa
