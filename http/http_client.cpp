#include "http/http_client.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>

#include "http/host_limits.h"
#include "http/kept_connections.h"
#include "http/transfer.h"
#include "http/transfer_system.h"

namespace vexa {
namespace {

std::atomic<bool> stopping{false};
std::atomic<long> connectSeconds{HttpTimeouts{}.connect.count()};
std::atomic<long> stallSeconds{HttpTimeouts{}.stall.count()};
std::atomic<long> slowWindowSeconds{HttpTimeouts{}.slowWindow.count()};
std::atomic<long> keptIdleSeconds{HttpTimeouts{}.keptIdle.count()};

}  // namespace

void InitHttpClient() {
  static std::once_flag once;
  std::call_once(once, [] {
    PrepareSystemForTransfers();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ProcessKeptConnections().StartClosingIdle();
  });
}

void StopHttpClient() {
  stopping = true;
  WakeTransfersForStop();
  RequestHostLimit().StopWaiting();
  DownloadHostLimit().StopWaiting();
  ProcessKeptConnections().CloseAll();
}

bool HttpClientStopping() { return stopping; }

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
