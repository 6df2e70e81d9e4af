// Program exit while detached calls are still inside the HTTP client: the
// process's destructors and exit handlers run first, and only then does the
// client stop and its calls leave. Whatever the client keeps for the process
// must still be whole when they do; under the sanitizers any use of freed
// state ends this program with an error. Run by ctest as a test of its own.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "http/file_download.h"
#include "http/http_client.h"
#include "http/http_request.h"
#include "tests/support/test_http_server.h"

namespace {

using namespace std::chrono_literals;
using vexa::testing_support::BodyEnd;
using vexa::testing_support::EndingEarly;
using vexa::testing_support::RecordedRequest;
using vexa::testing_support::ScriptedReply;
using vexa::testing_support::TestHttpServer;

// Sends two bytes of the body and then nothing, until the client leaves.
ScriptedReply Stall(const RecordedRequest&) { return EndingEarly(BodyEnd::Stall, 2); }

// Registered before the client makes anything of its own, so it runs after
// every destructor and exit handler that the client's first use adds.
void StopAndWaitForCallsToLeave() {
  vexa::StopHttpClient();
  // No time limit of its own: the test's time-out is the only clock.
  if (!vexa::WaitForHttpCallsToLeave(24h)) {
    std::_Exit(2);
  }
}

void Detached(void (*call)(const std::string&), const std::string& url) {
  std::thread(call, url).detach();
}

}  // namespace

int main() {
  // Made before the exit handler is registered, so they outlive it and the
  // calls stay stalled on them until it stops the client.
  static TestHttpServer server(Stall);
  static TestHttpServer handshake(Stall);
  std::atexit(StopAndWaitForCallsToLeave);
  vexa::InitHttpClient();

  const std::string url = server.Url("/");
  for (int i = 0; i < 4; ++i) {  // two transfer, two wait for a place at the host
    Detached([](const std::string& u) { vexa::HttpRequest(u); }, url);
  }
  for (int i = 0; i < 2; ++i) {
    Detached([](const std::string& u) { vexa::DownloadWholeFile(u); }, url);
  }
  // A TLS handshake that the plain server never answers.
  Detached([](const std::string& u) { vexa::HttpRequest(u); },
           "https://" + handshake.Origin() + "/");
  while (server.Requests().size() < 4 || handshake.AcceptedConnections() < 1) {
    std::this_thread::sleep_for(5ms);
  }
  return 0;
}
