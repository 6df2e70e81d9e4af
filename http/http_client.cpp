/*
 * Sets up the HTTP client once per process, stops it for good by marking it stopping before
 * releasing transfers, host-place waiters and kept connections, and waits for calls to leave.
 */
#include "http/http_client.h"

#include <curl/curl.h>

#include <mutex>

#include "http/client/client_call.h"
#include "http/client/transfer_system.h"
#include "http/connections/host_places.h"
#include "http/connections/kept_connections.h"
#include "http/transfer/transfer.h"

namespace vexa {

void InitHttpClient() {
  static std::once_flag once;
  // call_once runs the set-up a single time; a concurrent second caller blocks until the first
  // finishes.
  std::call_once(once, [] {
    PrepareSystemForTransfers();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ProcessKeptConnections().StartClosingIdle();
  });
}

void StopHttpClient() {
  MarkHttpClientStopping();
  WakeTransfersForStop();
  RequestPlaces().StopWaiting();
  DownloadPlaces().StopWaiting();
  ProcessKeptConnections().CloseAll();
}

bool WaitForHttpCallsToLeave(std::chrono::milliseconds timeout) {
  return WaitForClientCallsToLeave(timeout);
}

}  // namespace vexa
