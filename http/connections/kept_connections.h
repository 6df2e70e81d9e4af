// Connections kept open between transfers, so that the next request to the
// same host skips the connection's round trips and its TLS handshake, and
// starts from the window that TCP has already opened. Internal to the HTTP
// client.
//
// A kept connection lives in a multi handle of libcurl, whose connection
// cache may serve one thread at a time only. So each place at a host (see
// host_limits.h) lends its holder one multi handle, which comes back here
// when the place is given back and serves whoever takes a place at that host
// next. A multi handle keeps at most one connection.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>

#include "http/curl/curl_handle.h"

namespace vexa {

// A multi handle whose cache keeps at most one connection between transfers,
// and the socket of the connection it keeps (CURL_SOCKET_BAD when it keeps
// none), so that bytes which arrive on it while it is idle can be seen
// before the connection is trusted with another request.
struct KeptConnection {
  CurlMulti multi;
  curl_socket_t socket = CURL_SOCKET_BAD;

  // A new handle that keeps no connection yet; empty when libcurl cannot
  // make one.
  static KeptConnection Open();

  explicit operator bool() const { return multi != nullptr; }
};

// Multi handles kept, with their connections, for all hosts together; a
// host keeps at most as many as it has places.
inline constexpr std::size_t kMostKeptConnections = 32;

// Hands out multi handles by host and keeps them between transfers; a handle
// unused for the kept-idle time of the client's time-outs is closed then.
// Thread-safe.
class KeptConnections {
 public:
  // A multi handle that served `host` last, or a new one; empty when libcurl
  // cannot make one.
  KeptConnection Take(const std::string& host);

  // Keeps `multi`, which runs no transfer any more, for the next transfer to
  // `host`, unless `host` keeps `mostForHost` already or the client has
  // stopped; the handle unused longest makes room when kMostKeptConnections
  // are kept. A handle not kept is closed at once.
  void Give(const std::string& host, KeptConnection multi, std::size_t mostForHost);

  // Starts the thread that closes handles once they are idle too long; the
  // handles kept until it could be started are closed only when others push
  // them out. Once, before the first transfer.
  void StartClosingIdle();

  // Closes every kept handle, and keeps none from now on.
  void CloseAll();

  // How many handles are kept now for `host`, and for all hosts.
  std::size_t KeptFor(const std::string& host);
  std::size_t Kept();

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::string host;
    KeptConnection multi;
    Clock::time_point since;
  };

  // How many handles are kept for `host`; under the lock.
  std::size_t CountLocked(const std::string& host) const;

  // The loop of the thread that closes handles once they are idle too long.
  void CloseIdle();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Entry> kept_;  // the handle given back last first
  bool closed_ = false;
};

// Never destroyed, as detached workers may give handles back while the
// process runs its exit handlers.
KeptConnections& ProcessKeptConnections();

}  // namespace vexa
