// Stopping the client at program exit: a test program of its own, because
// the stop lasts for the rest of the process. No clock but the test's own
// time-out: the transfers below would otherwise wait for the 30-second stall
// time-out or the 60-second connect time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "http/file_download.h"
#include "http/http_client.h"
#include "http/http_request.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/test_http_server.h"
#include "tests/support/unanswered_port.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;

// Polls for a state that the calls reach on their own threads.
void WaitUntil(const std::function<bool()>& reached) {
  while (!reached()) {
    std::this_thread::sleep_for(5ms);
  }
}

template <typename Result>
std::future<Result> OnItsOwnThread(std::function<Result()> call) {
  return std::async(std::launch::async, std::move(call));
}

TEST(HttpStopTest, EndsEveryCallInsideAndRefusesLaterOnes) {
  TestHttpServer server([](const RecordedRequest&) { return EndingEarly(BodyEnd::Stall, 2); });
  TestHttpServer handshake([](const RecordedRequest&) { return Reply("HTTP/1.1 200 OK", ""); });
  const UnansweredPort unanswered;

  // Two requests stall in their body and a third waits for a place at the
  // host; two downloads stall too.
  std::vector<std::future<ByteBuffer>> requests;
  for (int i = 0; i < 3; ++i) {
    requests.push_back(OnItsOwnThread<ByteBuffer>([&] { return HttpRequest(server.Url("/")); }));
  }
  std::vector<std::future<DownloadResult>> downloads;
  for (int i = 0; i < 2; ++i) {
    downloads.push_back(
        OnItsOwnThread<DownloadResult>([&] { return DownloadWholeFile(server.Url("/p.jpg")); }));
  }
  // One waits for a TLS handshake that a plain server never answers, one for
  // its connection to be accepted.
  auto tls = OnItsOwnThread<ByteBuffer>(
      [&] { return HttpRequest("https://" + handshake.Origin() + "/"); });
  auto connecting = OnItsOwnThread<ByteBuffer>(
      [&] { return HttpRequest("http://127.0.0.1:" + std::to_string(unanswered.Port()) + "/"); });
  WaitUntil([&] {
    return server.Requests().size() == 4 && handshake.AcceptedConnections() == 1 &&
           ConnectingTo(unanswered.Port());
  });
  EXPECT_FALSE(WaitForHttpCallsToLeave(0ms));

  StopHttpClient();
  EXPECT_TRUE(HttpClientStopping());
  // Whether the two bytes before the stall arrived before the stop is the
  // server's race; nothing more can have come.
  for (auto& request : requests) {
    EXPECT_TRUE(std::string("01").starts_with(BodyText(request.get())));
  }
  for (auto& download : downloads) {
    const DownloadResult result = download.get();
    EXPECT_TRUE(std::string("01").starts_with(BodyText(result.body)));
    EXPECT_FALSE(result.complete);
  }
  EXPECT_TRUE(tls.get().empty());
  EXPECT_TRUE(connecting.get().empty());
  EXPECT_TRUE(WaitForHttpCallsToLeave(0ms));

  // Later calls give up without connecting.
  EXPECT_TRUE(HttpRequest(server.Url("/")).empty());
  EXPECT_TRUE(DownloadWholeFile(server.Url("/")).body.empty());
  EXPECT_EQ(server.Requests().size(), 4U);
  EXPECT_EQ(server.AcceptedConnections(), 4);
  EXPECT_TRUE(WaitForHttpCallsToLeave(0ms));
}

}  // namespace
}  // namespace vexa
