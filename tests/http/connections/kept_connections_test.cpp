// Connections kept between transfers: how many a host's calls open, what
// happens when the server or the idle time ends a kept one, the bounds on
// what is kept, and that nothing of one request rides along with the next.
#include "http/connections/kept_connections.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "http/file_download.h"
#include "http/connections/host_places.h"
#include "http/http_client.h"
#include "http/http_request.h"
#include "tests/support/case_name.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/process_counts.h"
#include "tests/support/test_http_server.h"
#include "tests/support/tls_test_server.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;

HostPlaces& LimitOf(Call call) {
  return call == Call::Picture ? DownloadPlaces() : RequestPlaces();
}

// How the process's kept connections name the places of `call` at
// `hostAndPort` (lower case).
std::string KeptName(Call call, const std::string& hostAndPort) {
  return LimitOf(call).KeptName(hostAndPort);
}

// Runs a call to each of `urls`, each on a thread of its own, and gives what
// each brought.
std::vector<Fetched> FetchAtOnce(Call call, const std::vector<std::string>& urls) {
  std::vector<std::future<Fetched>> running;
  for (const std::string& url : urls) {
    running.push_back(std::async(std::launch::async, [call, url] { return Fetch(call, url); }));
  }
  std::vector<Fetched> fetched;
  for (auto& one : running) {
    fetched.push_back(one.get());
  }
  return fetched;
}

// A server whose answers, "picture" to every request, stay held after
// their head until Release, so that every place at the host fills up.
class HeldServer {
 public:
  HeldServer()
      : resume_(released_.get_future().share()), server_([this](const RecordedRequest&) {
          ScriptedReply reply = Reply("HTTP/1.1 200 OK", "picture");
          reply.end = BodyEnd::Hold;
          reply.resume = resume_;
          return reply;
        }) {}
  ~HeldServer() { Release(); }

  void Release() {
    if (!releasedYet_) {
      releasedYet_ = true;
      released_.set_value();
    }
  }
  TestHttpServer& Server() { return server_; }

 private:
  std::promise<void> released_;
  std::shared_future<void> resume_;
  bool releasedYet_ = false;
  TestHttpServer server_;
};

// Calls to one server, and the connections that they need.
struct SharingCase {
  const char* name;
  Call call;
  int calls;
  bool atOnce;
  // Host names the calls take turns with, each naming the loopback.
  std::vector<std::string> spellings;
  int connections;
};

void PrintTo(const SharingCase& row, std::ostream* out) { *out << row.name; }

class ConnectionSharingTest : public testing::TestWithParam<SharingCase> {};

// Calls at once fill every place of the host before any answer ends, so
// each place opens its connection; calls one after another take turns on
// the one connection kept.
TEST_P(ConnectionSharingTest, CallsToOneHostOpenOneConnectionAPlace) {
  const SharingCase& row = GetParam();
  HeldServer held;
  TestHttpServer& server = held.Server();
  std::vector<std::string> urls;
  for (int i = 0; i < row.calls; ++i) {
    const std::string& host = row.spellings[static_cast<std::size_t>(i) % row.spellings.size()];
    urls.push_back("http://" + host + ":" + std::to_string(server.Port()) + "/" +
                   std::to_string(i));
  }
  const std::string place = row.spellings.back() + ":" + std::to_string(server.Port());

  std::vector<Fetched> fetched;
  if (row.atOnce) {
    auto running = std::async(std::launch::async, [&] { return FetchAtOnce(row.call, urls); });
    const bool placesFilled = Eventually([&] {
      return server.Requests().size() == static_cast<std::size_t>(row.connections) &&
             LimitOf(row.call).UseOf(place).waiting == row.calls - row.connections;
    });
    // Released before anything can end the test, as the calls wait for it.
    held.Release();
    fetched = running.get();
    EXPECT_TRUE(placesFilled) << server.MaxConcurrentRequests() << " answered at once";
  } else {
    held.Release();
    for (const std::string& url : urls) {
      fetched.push_back(Fetch(row.call, url));
    }
  }

  for (const Fetched& one : fetched) {
    EXPECT_TRUE(one.whole);
    EXPECT_EQ(one.body, "picture");
  }
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(row.calls));
  EXPECT_EQ(server.AcceptedConnections(), row.connections);
  EXPECT_LE(server.MaxConcurrentRequests(), row.connections);
  EXPECT_EQ(ProcessKeptConnections().KeptFor(KeptName(row.call, place)),
            static_cast<std::size_t>(row.connections));
  if (row.call == Call::Picture) {
    for (const RecordedRequest& request : server.Requests()) {
      EXPECT_TRUE(request.head.substr(0, request.head.find("\r\n")).ends_with(" HTTP/1.0"));
      EXPECT_EQ(request.HeaderLine("Connection"), "Connection: keep-alive");
    }
  }
}

const std::vector<std::string> kLoopbackAddress = {"127.0.0.1"};
const std::vector<std::string> kBothCases = {"LOCALHOST", "localhost"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionSharingTest,
    testing::Values(
        SharingCase{"TwelvePicturesOneAfterAnother", Call::Picture, 12, false, kLoopbackAddress, 1},
        SharingCase{"TwelvePicturesAtOnce", Call::Picture, 12, true, kLoopbackAddress,
                    kDownloadsPerHost},
        SharingCase{"TwentyPicturesAtOnce", Call::Picture, 20, true, kLoopbackAddress,
                    kDownloadsPerHost},
        SharingCase{"PicturesAtOnceUnderBothCasesOfTheHostName", Call::Picture, 12, true,
                    kBothCases, kDownloadsPerHost},
        SharingCase{"TenPagesOneAfterAnother", Call::Page, 10, false, kLoopbackAddress, 1},
        SharingCase{"TenPagesAtOnce", Call::Page, 10, true, kLoopbackAddress, kRequestsPerHost},
        SharingCase{"PagesAtOnceUnderBothCasesOfTheHostName", Call::Page, 10, true, kBothCases,
                    kRequestsPerHost}),
    CaseName());

// A server that ends the connection after each answer, saying so or not.
struct ClosingCase {
  const char* name;
  ScriptedReply reply;
};

void PrintTo(const ClosingCase& row, std::ostream* out) { *out << row.name; }

ScriptedReply Answer(std::string statusLine, std::vector<std::string> headerLines, bool close) {
  ScriptedReply reply = Reply(std::move(statusLine), "picture");
  reply.headerLines = std::move(headerLines);
  reply.close = close;
  return reply;
}

class ClosingServerTest : public testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingServerTest, EveryPictureArrivesWholeOnAConnectionOfItsOwn) {
  constexpr int kPictures = 12;
  const ScriptedReply answer = GetParam().reply;
  TestHttpServer server([&](const RecordedRequest&) { return answer; });
  for (int i = 0; i < kPictures; ++i) {
    const DownloadResult result = DownloadWholeFile(server.Url("/" + std::to_string(i)));
    EXPECT_TRUE(result.complete) << i;
    EXPECT_EQ(BodyText(result.body), "picture") << i;
  }
  EXPECT_EQ(server.Requests().size(), std::size_t{kPictures});
  EXPECT_EQ(server.AcceptedConnections(), kPictures);
  // None stays open on either side.
  EXPECT_TRUE(Eventually([&] { return server.OpenConnections() == 0; }))
      << server.OpenConnections();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingServerTest,
    testing::Values(
        ClosingCase{"ClosesUnannounced", Answer("HTTP/1.1 200 OK", {}, true)},
        ClosingCase{"ClosesAnnounced", Answer("HTTP/1.1 200 OK", {"Connection: close"}, true)},
        ClosingCase{"AnswersHttp10AndCloses", Answer("HTTP/1.0 200 OK", {}, true)},
        // The server would go on, but an HTTP/1.0 answer without keep-alive
        // ends the connection.
        ClosingCase{"AnswersHttp10WithoutKeepAlive", Answer("HTTP/1.0 200 OK", {}, false)}),
    CaseName());

ScriptedReply Picture(const RecordedRequest&) { return Reply("HTTP/1.1 200 OK", "picture"); }

class CallKindTest : public testing::TestWithParam<Call> {};

std::string CallKindName(const testing::TestParamInfo<Call>& row) {
  return row.param == Call::Picture ? "Pictures" : "Pages";
}

TEST_P(CallKindTest, AConnectionTheServerClosedWhileKeptGivesWayToANewOne) {
  TestHttpServer server(Picture);
  const Fetched first = Fetch(GetParam(), server.Url("/1"));
  ASSERT_EQ(server.OpenConnections(), 1);
  server.CloseIdleConnections();
  ASSERT_TRUE(Eventually([&] { return server.OpenConnections() == 0; }));

  const Fetched second = Fetch(GetParam(), server.Url("/2"));
  EXPECT_TRUE(first.whole && second.whole);
  EXPECT_EQ(second.body, "picture");
  EXPECT_EQ(server.Requests().size(), 2U);
  EXPECT_EQ(server.AcceptedConnections(), 2);
}

TEST_P(CallKindTest, AKeptConnectionClosesOnceIdleForItsTime) {
  HttpTimeouts timeouts;
  timeouts.keptIdle = 1s;
  const ScopedHttpTimeouts shortIdle(timeouts);
  TestHttpServer server(Picture);
  EXPECT_TRUE(Fetch(GetParam(), server.Url("/1")).whole);

  EXPECT_TRUE(Eventually([&] { return server.OpenConnections() == 0; }));
  EXPECT_TRUE(Eventually([] { return ProcessKeptConnections().Kept() == 0; }))
      << ProcessKeptConnections().Kept();
  EXPECT_EQ(server.AcceptedConnections(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, CallKindTest, testing::Values(Call::Picture, Call::Page),
                         CallKindName);

// An answer on a connection the server keeps open: HTTP/1.0 keep-alive,
// its length announced.
ScriptedReply KeptOpen(std::string statusLine, std::string body) {
  ScriptedReply reply = Reply(std::move(statusLine), std::move(body));
  reply.headerLines = {"Connection: keep-alive"};
  return reply;
}

ScriptedReply AnswerSentTwice() {
  ScriptedReply reply = KeptOpen("HTTP/1.0 200 OK", "first");
  reply.leftover = ReplyBytes(reply);
  return reply;
}

ScriptedReply StrayLineBreak() {
  ScriptedReply reply = KeptOpen("HTTP/1.0 200 OK", "first");
  reply.leftover = "\r\n";
  return reply;
}

ScriptedReply NoContentFollowedByABody() {
  ScriptedReply reply = KeptOpen("HTTP/1.0 204 No Content", "");
  reply.announceLength = false;
  reply.leftover = "first";
  return reply;
}

// A first answer that bytes its length did not cover follow, once the
// connection is idle.
struct LeftoverCase {
  const char* name;
  Call call;
  ScriptedReply first;
};

void PrintTo(const LeftoverCase& row, std::ostream* out) { *out << row.name; }

class LeftoverTest : public testing::TestWithParam<LeftoverCase> {};

TEST_P(LeftoverTest, AConnectionOnWhichBytesArrivedWhileIdleIsNotReused) {
  const LeftoverCase& row = GetParam();
  TestHttpServer server([&](const RecordedRequest& request) {
    return request.Target() == "/1" ? row.first : KeptOpen("HTTP/1.0 200 OK", "second");
  });
  Fetch(row.call, server.Url("/1"));
  ASSERT_EQ(server.OpenConnections(), 1);
  server.SendLeftovers();

  const Fetched second = Fetch(row.call, server.Url("/2"));
  EXPECT_TRUE(second.whole);
  EXPECT_EQ(second.body, "second");
  const std::vector<RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2U);
  // On a connection of its own, the one that held the leftover closed.
  EXPECT_EQ(requests[1].onConnection, 1);
  EXPECT_EQ(server.AcceptedConnections(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftoverTest,
    testing::Values(LeftoverCase{"PictureAfterAnAnswerSentTwice", Call::Picture, AnswerSentTwice()},
                    LeftoverCase{"PictureAfterAStrayLineBreak", Call::Picture, StrayLineBreak()},
                    LeftoverCase{"PictureAfterANoContentWithABody", Call::Picture,
                                 NoContentFollowedByABody()},
                    LeftoverCase{"PageAfterAnAnswerSentTwice", Call::Page, AnswerSentTwice()},
                    LeftoverCase{"PageAfterAStrayLineBreak", Call::Page, StrayLineBreak()},
                    LeftoverCase{"PageAfterANoContentWithABody", Call::Page,
                                 NoContentFollowedByABody()}),
    CaseName());

// The notice of a server that ends idle connections, at once: a 408 with
// "Connection: close".
ScriptedReply IdleEndNotice() {
  ScriptedReply notice = Reply("HTTP/1.1 408 Request Timeout", "idle too long");
  notice.headerLines = {"Connection: close"};
  notice.close = true;
  return notice;
}

// Answers the first request on a connection, and ends the connection with
// the notice when a second one comes on it.
ScriptedReply AnsweringOnceAConnection(const RecordedRequest& request) {
  return request.onConnection == 1 ? Reply("HTTP/1.1 200 OK", "picture") : IdleEndNotice();
}

TEST_P(CallKindTest, ANoticeThatAReusedConnectionEndedSendsTheRequestAgainOnANewOne) {
  constexpr int kCalls = 8;
  TestHttpServer server(AnsweringOnceAConnection);
  std::vector<std::string> urls;
  for (int i = 0; i < kCalls; ++i) {
    urls.push_back(server.Url("/" + std::to_string(i)));
  }
  const std::vector<Fetched> fetched = FetchAtOnce(GetParam(), urls);
  for (std::size_t i = 0; i < fetched.size(); ++i) {
    EXPECT_TRUE(fetched[i].whole) << i;
    EXPECT_EQ(fetched[i].body, "picture") << i;
  }
  // Every call ends with a connection of its own: those after the first
  // few met the notice on a kept one.
  EXPECT_EQ(server.AcceptedConnections(), kCalls);
}

TEST_P(CallKindTest, A408OnANewConnectionIsTheAnswer) {
  TestHttpServer server([](const RecordedRequest&) { return IdleEndNotice(); });
  const Fetched fetched = Fetch(GetParam(), server.Url("/1"));
  EXPECT_EQ(fetched.body, "idle too long");
  EXPECT_EQ(server.Requests().size(), 1U);
}

// The descriptors one kept connection holds: its socket, and the pair that
// wakes its multi handle.
constexpr long kDescriptorsPerKeptConnection = 3;

TEST(KeptConnectionsTest, NoMoreThanTheMostAreKeptForAllHosts) {
  constexpr std::size_t kHosts = kMostKeptConnections + 4;
  const long before = DescriptorCount();
  std::vector<std::unique_ptr<TestHttpServer>> servers;
  for (std::size_t i = 0; i < kHosts; ++i) {
    servers.push_back(std::make_unique<TestHttpServer>(Picture));
    EXPECT_TRUE(DownloadWholeFile(servers.back()->Url("/")).complete) << i;
  }
  EXPECT_EQ(ProcessKeptConnections().Kept(), kMostKeptConnections);
  // Those kept longest made room: their servers see them closed.
  const auto openOnServers = [&] {
    long open = 0;
    for (const auto& server : servers) {
      open += server->OpenConnections();
    }
    return open;
  };
  EXPECT_TRUE(Eventually([&] { return openOnServers() == long{kMostKeptConnections}; }))
      << openOnServers();
  for (std::size_t i = 0; i < kHosts - kMostKeptConnections; ++i) {
    EXPECT_EQ(servers[i]->OpenConnections(), 0) << i;
  }
  // Each server holds its listener and its side of the open connections.
  const long serversHold = static_cast<long>(kHosts) + openOnServers();
  EXPECT_LE(DescriptorCount() - before,
            serversHold + long{kMostKeptConnections} * kDescriptorsPerKeptConnection);
}

// The page that "openssl s_server -www" serves tells whether the handshake
// resumed a session; the server closes each connection after its page, so
// the second call needs a new connection.
TEST_P(CallKindTest, ASecondConnectionToATlsServerResumesItsSession) {
  TlsTestServer server;
  ASSERT_TRUE(server.Running());
  const ScopedHttpTrust trust(TrustFor(ServerTrust::Bundle, server.CertificateFile()));
  const Fetched first = Fetch(GetParam(), server.Url("/"));
  const Fetched second = Fetch(GetParam(), server.Url("/"));
  EXPECT_NE(first.body.find("\nNew, "), std::string::npos) << first.body;
  EXPECT_NE(second.body.find("\nReused, "), std::string::npos) << second.body;
}

// Answers "/set" with the cookie "kept=secret" and everything with "page".
ScriptedReply SettingACookie(const RecordedRequest& request) {
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", "page");
  if (request.Target() == "/set") {
    reply.headerLines = {"Set-Cookie: kept=secret; Path=/"};
  }
  return reply;
}

// Whether the other host is another server, or the same one under
// another name.
class CookieHostTest : public testing::TestWithParam<bool> {};

std::string CookieHostName(const testing::TestParamInfo<bool>& row) {
  return row.param ? "TheSameServerUnderAnotherName" : "AnotherServer";
}

TEST_P(CookieHostTest, AHostsCookieNeverReachesAnotherHost) {
  TestHttpServer first(SettingACookie);
  TestHttpServer second(SettingACookie);
  const TestHttpServer& other = GetParam() ? first : second;
  const std::string otherUrl = "http://localhost:" + std::to_string(other.Port()) + "/";
  HttpRequest(first.Url("/set"));
  for (int i = 0; i < 3; ++i) {
    HttpRequest(otherUrl);
    DownloadWholeFile(otherUrl);
  }
  HttpRequest(first.Url("/again"));

  // One connection to the cookie's host, and at the other one connection
  // for pages and one for pictures served every call.
  EXPECT_EQ(first.AcceptedConnections() + second.AcceptedConnections(), 3);
  std::vector<RecordedRequest> toOther;
  for (const RecordedRequest& request : other.Requests()) {
    if (request.HeaderLine("Host").starts_with("Host: localhost:")) {
      toOther.push_back(request);
      EXPECT_EQ(request.head.find("kept=secret"), std::string::npos) << request.head;
    }
  }
  EXPECT_EQ(toOther.size(), 6U);
  const std::vector<RecordedRequest> atFirst = first.Requests();
  ASSERT_FALSE(atFirst.empty());
  EXPECT_EQ(atFirst.back().Target(), "/again");
  EXPECT_EQ(atFirst.back().HeaderLine("Cookie"), "Cookie: kept=secret");
}

INSTANTIATE_TEST_SUITE_P(Cases, CookieHostTest, testing::Bool(), CookieHostName);

TEST(KeptConnectionsTest, ACallsOwnCookiesStayWithIt) {
  TestHttpServer server(SettingACookie);
  Text own = "mine=private";
  HttpRequest(server.Url("/own"), {.cookies = &own});
  HttpRequest(server.Url("/next"));
  DownloadWholeFile(server.Url("/picture"));
  HttpRequest(server.Url("/last"));

  EXPECT_EQ(server.AcceptedConnections(), 2);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4U);
  EXPECT_EQ(requests[0].HeaderLine("Cookie"), "Cookie: mine=private");
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].head.find("mine=private"), std::string::npos) << requests[i].head;
  }
}

// The stop is for good, so it runs in a process of its own: the calls keep
// their connections, one more stalls in its body, and once the client stops
// and the stalled call has left, the process holds the descriptors it held
// before its first call. The child's exit code tells the outcome.
[[noreturn]] void StopWithKeptConnections() {
  TestHttpServer server([](const RecordedRequest& request) {
    return request.Target() == "/stall" ? EndingEarly(BodyEnd::Stall, 2) : Picture(request);
  });
  const long before = DescriptorCount();
  FetchAtOnce(Call::Picture, std::vector<std::string>(kDownloadsPerHost, server.Url("/")));
  FetchAtOnce(Call::Page, std::vector<std::string>(kRequestsPerHost, server.Url("/")));
  auto stalled = std::async(std::launch::async,
                            [&] { return DownloadWholeFile(server.Url("/stall")).complete; });
  const bool kept = Eventually([&] {
                      return server.Requests().size() == kDownloadsPerHost + kRequestsPerHost + 1;
                    }) &&
                    ProcessKeptConnections().Kept() > 0;
  StopHttpClient();
  const bool stalledEnded = !stalled.get();
  const bool back = Eventually([&] { return DescriptorCount() == before; });
  std::cerr << "kept " << kept << ", stalled call ended " << stalledEnded << ", descriptors "
            << before << " before, " << DescriptorCount() << " after\n";
  std::_Exit(kept && stalledEnded && back ? 0 : 1);
}

TEST(KeptConnectionsDeathTest, AStopClosesEveryKeptConnection) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StopWithKeptConnections(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vexa
