#include "http/connections/host_places.h"

#include <new>
#include <string>
#include <utility>

#include "http/connections/kept_connections.h"
#include "text/text.h"

namespace vexa {

std::string PlaceName(std::string_view host, long port) {
  return AsciiLower(host) + ":" + std::to_string(port);
}

HostPlace::HostPlace(HostPlaces* owner, std::string host) : owner_(owner), host_(std::move(host)) {}

HostPlace::HostPlace(HostPlace&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      host_(std::move(other.host_)),
      connections_(std::move(other.connections_)) {}

HostPlace& HostPlace::operator=(HostPlace&& other) noexcept {
  if (this != &other) {
    GiveBack();
    owner_ = std::exchange(other.owner_, nullptr);
    host_ = std::move(other.host_);
    connections_ = std::move(other.connections_);
  }
  return *this;
}

HostPlace::~HostPlace() { GiveBack(); }

KeptConnection* HostPlace::Connections() {
  if (!connections_ && owner_ != nullptr) {
    connections_ = ProcessKeptConnections().Take(owner_->KeptName(host_));
  }
  return connections_ ? &connections_ : nullptr;
}

void HostPlace::GiveBack() {
  if (owner_ != nullptr) {
    owner_->Release(host_, std::move(connections_));
    owner_ = nullptr;
  }
}

HostPlaces::HostPlaces(int perHost, std::string kind) : perHost_(perHost), kind_(std::move(kind)) {}

HostPlace HostPlaces::Acquire(std::string host, std::stop_token cancel) {
  host = AsciiLower(host);
  std::unique_lock lock(mutex_);
  std::shared_ptr<Host>& held = hosts_[host];
  if (!held) {
    held = std::make_shared<Host>();
  }
  const std::shared_ptr<Host> kept = held;
  Host& entry = *kept;
  ++entry.waiting;
  // A place that frees as the cancel comes is still taken, so that the
  // wake-up it sent is not lost to the callers after this one; the caller
  // then gives it back.
  const bool placeFree =
      entry.freed.wait(lock, cancel, [&] { return stopping_ || entry.running < perHost_; });
  --entry.waiting;
  if (stopping_ || !placeFree) {
    if (entry.running == 0 && entry.waiting == 0) {
      hosts_.erase(host);
    }
    return {};
  }
  ++entry.running;
  return {this, std::move(host)};
}

HostPlace HostPlaces::TryAcquire(std::string host) {
  host = AsciiLower(host);
  const std::lock_guard lock(mutex_);
  const auto found = hosts_.find(host);
  if (stopping_ || (found != hosts_.end() && found->second->running >= perHost_)) {
    return {};
  }
  std::shared_ptr<Host>& held = found != hosts_.end() ? found->second : hosts_[host];
  if (!held) {
    held = std::make_shared<Host>();
  }
  ++held->running;
  return {this, std::move(host)};
}

std::uint64_t HostPlaces::PlacesGivenBack() {
  const std::lock_guard lock(mutex_);
  return placesGivenBack_;
}

void HostPlaces::WaitForPlaceGivenBack(std::uint64_t seen,
                                       std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  const auto woken = [&] { return stopping_ || placesGivenBack_ > seen; };
  if (until == std::chrono::steady_clock::time_point::max()) {
    givenBack_.wait(lock, woken);
  } else {
    givenBack_.wait_until(lock, until, woken);
  }
}

void HostPlaces::WakePlaceWaiters() {
  {
    const std::lock_guard lock(mutex_);
    ++placesGivenBack_;
  }
  givenBack_.notify_all();
}

void HostPlaces::StopWaiting() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  for (auto& [name, entry] : hosts_) {
    entry->freed.notify_all();
  }
  givenBack_.notify_all();
}

HostPlaces::Use HostPlaces::UseOf(std::string host) {
  host = AsciiLower(host);
  std::lock_guard lock(mutex_);
  const auto found = hosts_.find(host);
  return found == hosts_.end() ? Use{} : Use{found->second->running, found->second->waiting};
}

void HostPlaces::Release(const std::string& host, KeptConnection connections) {
  // Kept before the place frees, so that the next holder finds the
  // connection. When memory runs out for keeping it, it closes instead.
  if (connections) {
    try {
      ProcessKeptConnections().Give(KeptName(host), std::move(connections),
                                    static_cast<std::size_t>(perHost_));
    } catch (const std::bad_alloc&) {
    }
  }
  std::shared_ptr<Host> waitedFor;
  {
    std::lock_guard lock(mutex_);
    const auto found = hosts_.find(host);
    Host& entry = *found->second;
    --entry.running;
    ++placesGivenBack_;
    if (entry.waiting > 0) {
      waitedFor = found->second;
    } else if (entry.running == 0) {
      hosts_.erase(found);
    }
  }
  // Told once the lock is free, so that the caller woken does not wait for
  // it at once.
  if (waitedFor) {
    waitedFor->freed.notify_one();
  }
  givenBack_.notify_all();
}

// Both kinds of places are never destroyed: detached workers may still hold or wait
// for a place while the process runs its exit handlers.
HostPlaces& RequestPlaces() {
  static auto* const places = new HostPlaces(kRequestsPerHost, "pages");
  return *places;
}

HostPlaces& DownloadPlaces() {
  static auto* const places = new HostPlaces(kDownloadsPerHost, "pictures");
  return *places;
}

}  // namespace vexa
