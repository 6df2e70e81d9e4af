/*
 * Holds the HTTP client's stop flag and its time-outs as process-wide atomics, so any thread reads
 * them without a lock.
 */
#include "http/client/run_state.h"

#include <atomic>

namespace vexa {
namespace {

std::atomic<bool> stopping{false};
// Each time-out is kept as whole seconds in its own atomic, starting from the defaults of
// HttpTimeouts.
std::atomic<long> connectSeconds{HttpTimeouts{}.connect.count()};
std::atomic<long> stallSeconds{HttpTimeouts{}.stall.count()};
std::atomic<long> slowWindowSeconds{HttpTimeouts{}.slowWindow.count()};
std::atomic<long> keptIdleSeconds{HttpTimeouts{}.keptIdle.count()};

}  // namespace

bool HttpClientStopping() { return stopping; }

void MarkHttpClientStopping() { stopping = true; }

// Each field is stored separately, so a reader running alongside a set may see old and new values
// mixed.
void SetHttpTimeouts(HttpTimeouts timeouts) {
  connectSeconds = static_cast<long>(timeouts.connect.count());
  stallSeconds = static_cast<long>(timeouts.stall.count());
  slowWindowSeconds = static_cast<long>(timeouts.slowWindow.count());
  keptIdleSeconds = static_cast<long>(timeouts.keptIdle.count());
}

HttpTimeouts CurrentHttpTimeouts() {
  return {std::chrono::seconds(connectSeconds.load()), std::chrono::seconds(stallSeconds.load()),
          std::chrono::seconds(slowWindowSeconds.load()),
          std::chrono::seconds(keptIdleSeconds.load())};
}

}  // namespace vexa
