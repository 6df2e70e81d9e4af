// What requests share across threads: the process's cookie jar, the
// per-host connection limits and the count of calls inside the client.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/cookies/cookie_jar.h"
#include "http/file_download.h"
#include "http/http_client.h"
#include "http/http_request.h"
#include "tests/support/case_name.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/test_http_server.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;

// Runs the task on a thread of its own and waits for it.
void OnAnotherThread(const std::function<void()>& task) { std::thread(task).join(); }

// Starts count threads on the same task and then joins them all. Tasks that share captured state
// must therefore use atomics or locks.
void RunTogether(int count, const std::function<void()>& task) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back(task);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

// Answers ".../set-NAME" with a cookie NAME=1 for the path "/PREFIX" and
// ".../drop-NAME" with an expired one; everything after a short pause, so
// that requests overlap.
ScriptedReply CookieSetter(const RecordedRequest& request) {
  // For "/jar/set-sid", prefix is "/jar" (up to the second slash) and last is "set-sid", giving
  // "Set-Cookie: sid=1; Path=/jar".
  const std::string target = request.Target();
  const std::string prefix = target.substr(0, target.find('/', 1));
  const std::string last = target.substr(target.rfind('/') + 1);
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", "ok");
  reply.delay = 20ms;
  if (last.starts_with("set-")) {
    reply.headerLines = {"Set-Cookie: " + last.substr(4) + "=1; Path=" + prefix};
  } else if (last.starts_with("drop-")) {
    // An expiry date in the past makes the store delete the cookie.
    reply.headerLines = {"Set-Cookie: " + last.substr(5) + "=; Path=" + prefix +
                         "; Expires=Thu, 01 Jan 1970 00:00:00 GMT"};
  }
  return reply;
}

// The two threads run one after the other, so the second request is sent only after the first
// answer has put sid=1 into the process store.
TEST(CookieJarTest, SeenByARequestOnAnotherThread) {
  TestHttpServer server(CookieSetter);
  OnAnotherThread([&] { HttpRequest(server.Url("/jar/set-sid")); });
  OnAnotherThread([&] { HttpRequest(server.Url("/jar/read")); });
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[1].HeaderLine("Cookie"), "Cookie: sid=1");
}

// A call given its own cookies, even an empty Text, neither sends store cookies (request 1 has no
// Cookie line) nor adds its answer's cookies to the store (request 3 carries only shared=1).
// Instead the answer's cookie goes in front of the caller's own: "private=1; mine=2".
TEST(CookieJarTest, CallsWithTheirOwnCookiesNeitherReadNorFillIt) {
  TestHttpServer server(CookieSetter);
  HttpRequest(server.Url("/own/set-shared"));
  Text none;
  Text mine = "mine=2";
  HttpRequest(server.Url("/own/read"), {.cookies = &none});
  HttpRequest(server.Url("/own/set-private"), {.cookies = &mine});
  HttpRequest(server.Url("/own/read"));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4U);
  EXPECT_EQ(requests[1].HeaderLine("Cookie"), "");
  EXPECT_EQ(requests[2].HeaderLine("Cookie"), "Cookie: mine=2");
  EXPECT_EQ(requests[3].HeaderLine("Cookie"), "Cookie: shared=1");
  EXPECT_EQ(mine, "private=1; mine=2");
}

TEST(CookieJarTest, ForgetsACookieTheServerDeletes) {
  TestHttpServer server(CookieSetter);
  HttpRequest(server.Url("/gone/set-old"));
  HttpRequest(server.Url("/gone/drop-old"));
  HttpRequest(server.Url("/gone/read"));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[1].HeaderLine("Cookie"), "Cookie: old=1");
  EXPECT_EQ(requests[2].HeaderLine("Cookie"), "");
}

// The server sends one Set-Cookie line more than kMostCookiesPerAnswer; the expected line lists
// only c0 up to c(most - 1).
TEST(CookieJarTest, TakesAtMostTheMostCookiesOfOneAnswer) {
  TestHttpServer server([](const RecordedRequest& request) {
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", "ok");
    if (request.Target() == "/many/set") {
      for (std::size_t i = 0; i <= kMostCookiesPerAnswer; ++i) {
        reply.headerLines.push_back("Set-Cookie: c" + std::to_string(i) + "=1; Path=/many");
      }
    }
    return reply;
  });
  HttpRequest(server.Url("/many/set"));
  HttpRequest(server.Url("/many/read"));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2U);
  std::string expected = "Cookie: c0=1";
  for (std::size_t i = 1; i < kMostCookiesPerAnswer; ++i) {
    expected += "; c" + std::to_string(i) + "=1";
  }
  EXPECT_EQ(requests[1].HeaderLine("Cookie"), expected) << "the lines after the most are ignored";
}

TEST(CookieJarTest, OverlappingRequestsKeepEachOthersCookies) {
  // Each answer waits until both requests have arrived, so both requests
  // carry the same cookies and their answers arrive one after the other.
  std::mutex mutex;
  std::condition_variable bothArrived;
  int arrived = 0;
  TestHttpServer server([&](const RecordedRequest& request) {
    if (request.Target().find("/set-") != std::string::npos) {
      std::unique_lock lock(mutex);
      ++arrived;
      bothArrived.notify_all();
      // Waits at most five seconds, so the test still ends if only one request arrives.
      bothArrived.wait_for(lock, 5s, [&] { return arrived == 2; });
    }
    return CookieSetter(request);
  });
  std::atomic<int> next{0};
  RunTogether(2, [&] { HttpRequest(server.Url(next++ == 0 ? "/both/set-a" : "/both/set-b")); });
  // Checks that the two requests really overlapped before the store is read.
  EXPECT_EQ(server.MaxConcurrentRequests(), 2);
  HttpRequest(server.Url("/both/read"));
  const std::string line = server.Requests().back().HeaderLine("Cookie");
  EXPECT_NE(line.find("a=1"), std::string::npos) << line;
  EXPECT_NE(line.find("b=1"), std::string::npos) << line;
}

// Answers ".../sid-VALUE" with the cookie sid=VALUE and ".../logout" with sid
// deleted, both for the path "/order"; anything else sets nothing.
ScriptedReply SidSetter(const RecordedRequest& request) {
  // For "/order/sid-v2", last is "sid-v2", giving "Set-Cookie: sid=v2; Path=/order".
  const std::string target = request.Target();
  const std::string last = target.substr(target.rfind('/') + 1);
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", "ok");
  if (last.starts_with("sid-")) {
    reply.headerLines = {"Set-Cookie: sid=" + last.substr(4) + "; Path=/order"};
  } else if (last == "logout") {
    reply.headerLines = {"Set-Cookie: sid=; Path=/order; Expires=Thu, 01 Jan 1970 00:00:00 GMT"};
  }
  return reply;
}

// A slow call runs while another request changes the cookie sid=v1.
struct OrderCase {
  // Labels the generated test.
  const char* name;
  // The slow call is DownloadWholeFile instead of HttpRequest.
  bool slowIsDownload;
  const char* slowSets;   // the cookie the slow answer sets; empty for none
  bool slowHeadFirst;     // its head comes before the other answer, its body after
  const char* meanwhile;  // the other request
  const char* sentAfter;  // the Cookie line of a request after both
};

class CookieOrderTest : public testing::TestWithParam<OrderCase> {};

// The slow answer is held back in one of two ways. With slowHeadFirst the server sends the head
// and one body byte, then holds the rest until released. Otherwise the handler signals arrived and
// blocks before answering. The other request runs while the slow one is held. The cookie sent last
// must be the one from the answer whose head arrived last, and a slow answer that sets nothing, or
// whose body ends later, must not bring back sid=v1.
TEST_P(CookieOrderTest, TheLastAnswerToSetACookieWins) {
  const OrderCase& row = GetParam();
  std::promise<void> arrived;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  TestHttpServer server([&](const RecordedRequest& request) {
    if (request.Target() != "/order/slow") {
      return SidSetter(request);
    }
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", "slow body");
    // Checks for an empty C string, the row's way of saying "sets nothing".
    if (*row.slowSets != '\0') {
      reply.headerLines = {std::string("Set-Cookie: ") + row.slowSets + "; Path=/order"};
    }
    if (row.slowHeadFirst) {
      reply.end = BodyEnd::Hold;
      reply.sentBytes = 1;
      reply.resume = released;
    } else {
      arrived.set_value();
      released.wait();
    }
    return reply;
  });
  HttpRequest(server.Url("/order/sid-v1"));
  std::thread slow([&] {
    const std::string url = server.Url("/order/slow");
    // Both results are discarded; only the cookie effects matter.
    static_cast<void>(row.slowIsDownload ? DownloadWholeFile(url).body : HttpRequest(url));
  });
  if (row.slowHeadFirst) {
    // Until the store holds what the slow head set, while its body waits.
    const std::string slowLine = std::string("Cookie: ") + row.slowSets;
    // Probes until a request carries the slow head's cookie, which proves the head was handled
    // while its body is still held.
    do {
      HttpRequest(server.Url("/order/probe"));
    } while (server.Requests().back().HeaderLine("Cookie") != slowLine);
  } else {
    arrived.get_future().wait();
  }
  HttpRequest(server.Url(row.meanwhile));
  release.set_value();
  slow.join();
  HttpRequest(server.Url("/order/read"));
  EXPECT_EQ(server.Requests().back().HeaderLine("Cookie"), row.sentAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CookieOrderTest,
    testing::Values(OrderCase{"NewerCookieOutlivesASlowRequest", false, "", false, "/order/sid-v2",
                              "Cookie: sid=v2"},
                    OrderCase{"LogoutOutlivesASlowRequest", false, "", false, "/order/logout", ""},
                    OrderCase{"NewerCookieOutlivesASlowDownload", true, "", false, "/order/sid-v2",
                              "Cookie: sid=v2"},
                    OrderCase{"SlowAnswerThatComesLastWins", false, "sid=slow", false,
                              "/order/sid-v2", "Cookie: sid=slow"},
                    OrderCase{"SlowBodyDoesNotUndoANewerCookie", false, "sid=slow", true,
                              "/order/sid-v2", "Cookie: sid=v2"},
                    OrderCase{"SlowDownloadBodyDoesNotUndoANewerCookie", true, "sid=slow", true,
                              "/order/logout", ""}),
    CaseName());

// A download sends the cookies the process store holds for its path.
TEST(CookieJarTest, DownloadsShareIt) {
  TestHttpServer server(CookieSetter);
  HttpRequest(server.Url("/pictures/set-token"));
  EXPECT_TRUE(DownloadWholeFile(server.Url("/pictures/a.jpg")).complete);
  EXPECT_EQ(server.Requests().back().HeaderLine("Cookie"), "Cookie: token=1");
}

// The 60 ms pause keeps concurrent requests overlapping, so the server's peak count shows the
// per-host limit.
ScriptedReply SlowPicture(const RecordedRequest&) {
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", "picture");
  reply.delay = 60ms;
  return reply;
}

// Twenty page requests to one host: every one gets the 7-byte "picture", and never more than two
// are in progress at once.
TEST(HostPlacesTest, AtMostTwoRequestsPerHost) {
  TestHttpServer server(SlowPicture);
  std::atomic<int> whole{0};
  RunTogether(20, [&] { whole += HttpRequest(server.Url("/")).size() == 7 ? 1 : 0; });
  EXPECT_EQ(whole, 20);
  EXPECT_EQ(server.MaxConcurrentRequests(), 2);
}

// Downloads have their own limit per host: four at once.
TEST(HostPlacesTest, AtMostFourDownloadsPerHost) {
  TestHttpServer server(SlowPicture);
  std::atomic<int> complete{0};
  RunTogether(20, [&] { complete += DownloadWholeFile(server.Url("/p.jpg")).complete ? 1 : 0; });
  EXPECT_EQ(complete, 20);
  EXPECT_EQ(server.MaxConcurrentRequests(), 4);
}

TEST(HostPlacesTest, AThousandThreadsAtOnceAllGetTheirAnswer) {
  // The download of all pictures starts a thread per row with no limit.
  TestHttpServer server([](const RecordedRequest&) { return Reply("HTTP/1.1 200 OK", "picture"); });
  std::atomic<int> next{0};
  std::atomic<int> whole{0};
  RunTogether(1000, [&] {
    const bool download = next++ % 2 == 0;
    const ByteBuffer body =
        download ? DownloadWholeFile(server.Url("/p.jpg")).body : HttpRequest(server.Url("/page"));
    whole += BodyText(body) == "picture" ? 1 : 0;
  });
  EXPECT_EQ(whole, 1000);
  // Pages and downloads draw on separate places, so at most 2 + 4 requests run at once.
  EXPECT_LE(server.MaxConcurrentRequests(), 2 + 4);
}

TEST(HostPlacesTest, EachHostAndPortHasItsOwnPlaces) {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  // running counts handlers in progress across both servers. The compare_exchange_weak loop raises
  // most to now only while now is larger, reloading seen whenever another thread changed it first.
  const auto counting = [&](const RecordedRequest&) {
    const int now = ++running;
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(50ms);
    --running;
    return Reply("HTTP/1.1 200 OK", "x");
  };
  TestHttpServer first(counting);
  TestHttpServer second(counting);
  std::atomic<int> next{0};
  RunTogether(8, [&] { HttpRequest((next++ % 2 == 0 ? first : second).Url("/")); });
  EXPECT_EQ(first.MaxConcurrentRequests(), 2);
  EXPECT_EQ(second.MaxConcurrentRequests(), 2);
  // A peak of 4 across two servers with 2 each shows that the places are counted per host and
  // port, not shared.
  EXPECT_EQ(most, 4);
}

// With no call inside the client a zero wait succeeds. While a request is held in the server's
// handler a zero wait fails, and once the handler is released the long wait returns true.
TEST(HttpCallsTest, WaitingEndsWhenTheLastCallLeaves) {
  std::promise<void> arrived;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  TestHttpServer server([&](const RecordedRequest&) {
    arrived.set_value();
    released.wait();
    return Reply("HTTP/1.1 200 OK", "late");
  });
  EXPECT_TRUE(WaitForHttpCallsToLeave(0ms));
  std::thread call([&] { HttpRequest(server.Url("/")); });
  arrived.get_future().wait();
  EXPECT_FALSE(WaitForHttpCallsToLeave(0ms));
  release.set_value();
  // No time limit of its own: the wait ends when the call leaves.
  EXPECT_TRUE(WaitForHttpCallsToLeave(24h));
  call.join();
}

}  // namespace
}  // namespace vexa
