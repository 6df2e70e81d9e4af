/*
 * Tracks, per host, how many rows run, a time before which none may start, and an optional cap on
 * rows at once. MayBegin checks both limits, and NextHoldEnd gives the soonest pending hold so a
 * waiter knows when to check again.
 */
#include "download/host_pacing.h"

#include <algorithm>

namespace vexa {

void HostPacing::Began(const std::string& host) { ++hosts_[host].running; }

bool HostPacing::Ended(const std::string& host) {
  Host& entry = hosts_[host];
  --entry.running;
  return entry.mostRunning.has_value();
}

void HostPacing::Hold(const std::string& host, RetryClock::time_point until) {
  Host& entry = hosts_[host];
  entry.heldUntil = std::max(entry.heldUntil, until);
}

void HostPacing::Shrink(const std::string& host) {
  Host& entry = hosts_[host];
  const int running = std::max(1, entry.running);
  // The cap never rises: a cap of 3 with 2 running becomes 2, and an uncapped host with none
  // running becomes 1.
  entry.mostRunning = std::min(entry.mostRunning.value_or(running), running);
}

bool HostPacing::MayBegin(const std::string& host, RetryClock::time_point now) const {
  const auto found = hosts_.find(host);
  // A host never seen has no limits.
  if (found == hosts_.end()) {
    return true;
  }
  const Host& entry = found->second;
  return entry.heldUntil <= now && (!entry.mostRunning || entry.running < *entry.mostRunning);
}

std::optional<RetryClock::time_point> HostPacing::NextHoldEnd(RetryClock::time_point now) const {
  std::optional<RetryClock::time_point> next;
  for (const auto& [host, entry] : hosts_) {
    if (entry.heldUntil > now && (!next || entry.heldUntil < *next)) {
      next = entry.heldUntil;
    }
  }
  return next;
}

}  // namespace vexa
