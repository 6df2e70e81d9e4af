// A host's places: each is one of the transfers that may run to a host and
// port at a time, so that many worker threads never flood one server, and
// further callers wait their turn. Each place lends its holder the
// connection kept at the host, if any. Internal to the HTTP client.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "http/connections/kept_connections.h"

namespace vexa {

// How the places know a host and port: "host:port", the host in lower case.
std::string PlaceName(std::string_view host, long port);

class HostPlaces;

// Holds one place at a host until destroyed; empty when none was given.
class HostPlace {
 public:
  HostPlace() = default;
  HostPlace(HostPlaces* owner, std::string host);
  HostPlace(HostPlace&& other) noexcept;
  HostPlace& operator=(HostPlace&& other) noexcept;
  HostPlace(const HostPlace&) = delete;
  HostPlace& operator=(const HostPlace&) = delete;
  ~HostPlace();

  explicit operator bool() const { return owner_ != nullptr; }
  // The host and port of the place, in lower case.
  const std::string& Host() const { return host_; }

  // The multi handle that the place lends for its transfers, with the
  // connection kept at the host; taken at the first call, null when
  // libcurl cannot make one. It goes back with the place.
  KeptConnection* Connections();

 private:
  void GiveBack();

  HostPlaces* owner_ = nullptr;
  std::string host_;
  KeptConnection connections_;
};

class HostPlaces {
 public:
  // `kind` tells these places' kept connections from those of another kind
  // at the same host.
  HostPlaces(int perHost, std::string kind);

  // Waits until fewer than `perHost` transfers to `host` (a
  // "host:port" text, the host's letters in any case) are running; an empty
  // place when the client stops, or as soon as a stop is requested through
  // `cancel` while no place is free.
  HostPlace Acquire(std::string host, std::stop_token cancel = {});

  // A place at `host` if one is free now; an empty place when none is, or
  // the client stops.
  HostPlace TryAcquire(std::string host);

  // How many places have been given back so far, at all hosts together.
  std::uint64_t PlacesGivenBack();
  // Waits until more than `seen` places have been given back, the client
  // stops, or `until` has come: a caller that found every host it wants full
  // reads PlacesGivenBack first, tries them, then waits here.
  void WaitForPlaceGivenBack(
      std::uint64_t seen,
      std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());
  // Wakes the callers of WaitForPlaceGivenBack as a place given back does,
  // for a caller whose own reasons to wait have changed.
  void WakePlaceWaiters();

  // Wakes every waiting caller with an empty place, now and from now on.
  void StopWaiting();

  // What `host` has now: transfers running and callers waiting for it.
  struct Use {
    int running = 0;
    int waiting = 0;
    bool operator==(const Use&) const = default;
  };
  Use UseOf(std::string host);

  // The name under which the connections kept for these places at `host`
  // (a place name) are kept.
  std::string KeptName(const std::string& host) const { return kind_ + " " + host; }

 private:
  friend class HostPlace;
  void Release(const std::string& host, KeptConnection connections);

  // Transfers running to one host and the callers waiting for it. Shared,
  // so that a release can wake a caller after letting go of the lock, while
  // the host may already have left the map. A caller's cancel wakes it too.
  struct Host {
    int running = 0;
    int waiting = 0;
    std::condition_variable_any freed;
  };

  const int perHost_;
  const std::string kind_;
  std::mutex mutex_;
  std::condition_variable givenBack_;
  std::uint64_t placesGivenBack_ = 0;
  std::map<std::string, std::shared_ptr<Host>> hosts_;
  bool stopping_ = false;
};

// What a server speaking HTTP/1.1 is granted: two connections at a time.
inline constexpr int kRequestsPerHost = 2;
HostPlaces& RequestPlaces();

// Whole-file downloads speak HTTP/1.0, whose servers are granted four.
inline constexpr int kDownloadsPerHost = 4;
HostPlaces& DownloadPlaces();

}  // namespace vexa
