#include "http/http_client.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <csignal>
#include <mutex>

#include "http/client/client_call.h"
#include "http/connections/host_places.h"
#include "http/connections/kept_connections.h"
#include "http/transfer/transfer.h"

namespace vexa {

void InitHttpClient() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::signal(SIGPIPE, SIG_IGN);
    // libcurl's TLS library would otherwise free its state in an exit
    // handler, under TLS transfers that detached workers still run. Only the
    // first initialisation decides, so this comes before libcurl's own.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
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
