/*
 * Keeps libcurl multi handles by host, the one given back last at the front, hands them out again,
 * and closes idle ones on a background thread. Take, Give and CloseAll share one mutex and wake
 * the idle closer through changed_. The back of the list is the oldest entry, which both eviction
 * and idle closing take.
 */
#include "http/connections/kept_connections.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "http/client/run_state.h"

namespace vexa {

// The cache holds one connection: the one of its host's place.
KeptConnection KeptConnection::Open() {
  KeptConnection kept{CurlMulti(curl_multi_init())};
  if (kept.multi) {
    curl_multi_setopt(kept.multi.get(), CURLMOPT_MAXCONNECTS, 1L);
  }
  return kept;
}

KeptConnection KeptConnections::Take(const std::string& host) {
  {
    const std::lock_guard lock(mutex_);
    const auto found =
        std::find_if(kept_.begin(), kept_.end(), [&](const Entry& entry) { return entry.host == host; });
    if (found != kept_.end()) {
      KeptConnection multi = std::move(found->multi);
      kept_.erase(found);
      return multi;
    }
  }
  // No handle is kept for this host, so a fresh one is made, outside the lock.
  return KeptConnection::Open();
}

void KeptConnections::Give(const std::string& host, KeptConnection multi, std::size_t mostForHost) {
  KeptConnection dropped;  // closed once the lock is free
  {
    const std::lock_guard lock(mutex_);
    if (closed_ || CountLocked(host) >= mostForHost) {
      // A refused handle moves into dropped, so that its closing runs only after the lock is
      // released.
      dropped = std::move(multi);
    } else {
      kept_.push_front({host, std::move(multi), Clock::now()});
      // With 32 handles kept, the 33rd one given pushes out the back entry, the one given back
      // longest ago.
      if (kept_.size() > kMostKeptConnections) {
        dropped = std::move(kept_.back().multi);
        kept_.pop_back();
      }
    }
  }
  changed_.notify_all();
}

void KeptConnections::StartClosingIdle() {
  try {
    std::thread([this] { CloseIdle(); }).detach();
  } catch (const std::system_error&) {
    // Idle handles then close only when others push them out, or at a stop.
  }
}

void KeptConnections::CloseAll() {
  std::list<Entry> closing;
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    // The swap empties the list under the lock, and the handles close when closing goes out of
    // scope, after the lock is free.
    closing.swap(kept_);
  }
  changed_.notify_all();
}

std::size_t KeptConnections::KeptFor(const std::string& host) {
  const std::lock_guard lock(mutex_);
  return CountLocked(host);
}

std::size_t KeptConnections::CountLocked(const std::string& host) const {
  return static_cast<std::size_t>(
      std::count_if(kept_.begin(), kept_.end(), [&](const Entry& entry) { return entry.host == host; }));
}

std::size_t KeptConnections::Kept() {
  const std::lock_guard lock(mutex_);
  return kept_.size();
}

void KeptConnections::CloseIdle() {
  std::unique_lock lock(mutex_);
  while (!closed_) {
    if (kept_.empty()) {
      changed_.wait(lock);
      continue;
    }
    // Only the back entry is checked, because it has waited longest, so no other entry is due
    // sooner.
    const Clock::time_point due = kept_.back().since + CurrentHttpTimeouts().keptIdle;
    if (Clock::now() < due) {
      changed_.wait_until(lock, due);
      continue;
    }
    // The handle is closed with the lock released, so that Take and Give are not held up while it
    // closes.
    KeptConnection idle = std::move(kept_.back().multi);
    kept_.pop_back();
    lock.unlock();
    idle = {};
    lock.lock();
  }
}

KeptConnections& ProcessKeptConnections() {
  static auto* const kept = new KeptConnections;
  return *kept;
}

}  // namespace vexa
