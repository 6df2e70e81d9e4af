/*
 * Tests HttpRequest against a local TestHttpServer that answers through a scripted reply function
 * and records every request it receives. Each test calls HttpRequest with HttpRequestOptions, then
 * checks two things: the exact head and body the server recorded, and what the call hands back
 * through its return value and its out-pointers (receivedHeaders, receivedCookies, cookies,
 * byteBody, bodyWhole). Table-driven suites hold one struct per row, with a name that labels the
 * generated test. Scoped guards (ScopedHttpTrust, ScopedHttpTimeouts) change process-wide client
 * settings only for the test that creates them. One test sets the http_proxy environment variable
 * and clears it again before asserting.
 */
#include "http/http_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gallery/page_patterns.h"
#include "http/file_download.h"
#include "tests/support/album_pages.h"
#include "tests/support/case_name.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/socks4_test_server.h"
#include "tests/support/test_http_server.h"
#include "tests/support/tls_test_server.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;

// The User-Agent line the client adds when the caller's header text has none. The cases compare it
// verbatim, so any change to that default must be made here too.
const std::string kDefaultAgentLine =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n";

// Builds from the view's begin and end, so embedded NUL bytes are kept; the three-byte
// "\x00\x01\xFF" gives three bytes, not zero.
ByteBuffer AsBytes(std::string_view text) { return {text.begin(), text.end()}; }

// The four-byte body "fine" is what the tests check to know the whole transfer arrived.
ScriptedReply Ok(const RecordedRequest&) { return Reply("HTTP/1.1 200 OK", "fine"); }

// What the server must receive; "{o}" stands for the server's host and port.
struct WireCase {
  // Labels the generated test.
  const char* name;
  // Appended to the server's URL, so it may carry a query or fragment.
  const char* path;
  // Passed unchanged to HttpRequest.
  HttpRequestOptions options;
  // Expected head up to and including the blank line; every "{o}" is replaced by server.Origin()
  // before the comparison.
  std::string head;
  // Expected request body bytes; empty when none may be sent.
  std::string body;
};

// Not const, because options.cookies points at a Text the call can write received cookies back
// into; it must also outlive the table row that points at it.
Text cookiesA1 = "a=1";

class WireTest : public testing::TestWithParam<WireCase> {};

// The server must see exactly one request, and the head is compared byte for byte, so any change
// in header order or spelling fails the case.
TEST_P(WireTest, ServerReceivesExactlyTheComposedRequest) {
  TestHttpServer server(Ok);
  const ByteBuffer body = HttpRequest(server.Url(GetParam().path), GetParam().options);
  EXPECT_EQ(BodyText(body), "fine");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].head, ReplaceAll(GetParam().head, "{o}", server.Origin()));
  EXPECT_EQ(requests[0].body, GetParam().body);
}

// With completion on (the default), Accept, a Referer naming the URL itself, Accept-Language and,
// for POST, a form Content-Type are added. With completeHeaders false only Host, the caller's
// lines, cookies and the default agent remain. Methods 1, 3, 4 and 5 are POST, PUT, OPTIONS and
// DELETE; 8 and -1 become GET and send no body. PUT announces Content-Length 0 even when empty.
// Blank caller lines are dropped, and a caller's host line takes the Host place.
INSTANTIATE_TEST_SUITE_P(
    Cases, WireTest,
    testing::Values(
        WireCase{"QueriesOwnCall",
                 "/works/1?x=1",
                 {.headers = Text(PageRequestHeaders)},
                 "GET /works/1?x=1 HTTP/1.1\r\nHost: {o}\r\n" + std::string(PageRequestHeaders) +
                     "\r\nReferer: http://{o}/works/1?x=1\r\nAccept-Language: zh-cn\r\n\r\n",
                 ""},
        WireCase{"PostDefaults",
                 "/form",
                 {.method = 1, .textBody = "a=1"},
                 "POST /form HTTP/1.1\r\nHost: {o}\r\nAccept: */*\r\nReferer: http://{o}/form\r\n"
                 "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
                     kDefaultAgentLine + "Content-Length: 3\r\n\r\n",
                 "a=1"},
        WireCase{"CompleteOffWithCookies",
                 "/c",
                 {.cookies = &cookiesA1, .completeHeaders = false},
                 "GET /c HTTP/1.1\r\nHost: {o}\r\nCookie: a=1\r\n" + kDefaultAgentLine + "\r\n",
                 ""},
        WireCase{"EmptyHeaderTextWithoutCompletion",
                 "/",
                 {.completeHeaders = false},
                 "GET / HTTP/1.1\r\nHost: {o}\r\n" + kDefaultAgentLine + "\r\n",
                 ""},
        WireCase{"MethodEightIsGetWithoutBody",
                 "/m",
                 {.method = 8, .textBody = "x", .completeHeaders = false},
                 "GET /m HTTP/1.1\r\nHost: {o}\r\n" + kDefaultAgentLine + "\r\n",
                 ""},
        WireCase{"MethodMinusOneIsGet",
                 "/m",
                 {.method = -1, .textBody = "x", .completeHeaders = false},
                 "GET /m HTTP/1.1\r\nHost: {o}\r\n" + kDefaultAgentLine + "\r\n",
                 ""},
        WireCase{"LinesLibcurlWouldDropGoVerbatim",
                 "/o",
                 {.headers = "X-Empty:\r\n\r\nno colon\r\n:v\r\nBlank:  \r\nUser-Agent: me",
                  .completeHeaders = false,
                  .normalizeNames = false},
                 "GET /o HTTP/1.1\r\nHost: {o}\r\nX-Empty:\r\nno colon\r\n:v\r\nBlank:  "
                 "\r\nUser-Agent: me\r\n\r\n",
                 ""},
        WireCase{"OwnHostLineReplacesTheDefault",
                 "/h",
                 {.headers = "A: 1\r\nhost: mine.example", .completeHeaders = false},
                 "GET /h HTTP/1.1\r\nHost: mine.example\r\nA: 1\r\n" + kDefaultAgentLine + "\r\n",
                 ""},
        WireCase{"PathKeepsQueryFragmentAndCase",
                 "/A/b?c=D#Frag",
                 {.completeHeaders = false},
                 "GET /A/b?c=D#Frag HTTP/1.1\r\nHost: {o}\r\n" + kDefaultAgentLine + "\r\n",
                 ""},
        WireCase{
            "PutAnnouncesAnEmptyBody",
            "/p",
            {.method = 3, .completeHeaders = false},
            "PUT /p HTTP/1.1\r\nHost: {o}\r\n" + kDefaultAgentLine + "Content-Length: 0\r\n\r\n",
            ""},
        WireCase{"DeleteWithoutBody",
                 "/d",
                 {.method = 5, .completeHeaders = false},
                 "DELETE /d HTTP/1.1\r\nHost: {o}\r\n" + kDefaultAgentLine + "\r\n",
                 ""},
        WireCase{"OptionsWithBody",
                 "/d",
                 {.method = 4, .textBody = "q", .completeHeaders = false},
                 "OPTIONS /d HTTP/1.1\r\nHost: {o}\r\n" + kDefaultAgentLine +
                     "Content-Length: 1\r\n\r\n",
                 "q"}),
    CaseName());

struct VerbCase {
  // Labels the generated test.
  const char* name;
  // The number passed as options.method.
  int method;
  // The verb expected on the request line for that number.
  const char* verb;
};

class VerbTest : public testing::TestWithParam<VerbCase> {};

// HEAD gets an empty body because such an answer carries none. Only the request line is compared,
// up to its first CRLF.
TEST_P(VerbTest, VerbOnTheRequestLine) {
  TestHttpServer server([](const RecordedRequest& request) {
    return request.Method() == "HEAD" ? Reply("HTTP/1.1 200 OK", "")
                                      : Reply("HTTP/1.1 200 OK", "x");
  });
  HttpRequest(server.Url("/v"), {.method = GetParam().method});
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].head.substr(0, requests[0].head.find("\r\n")),
            std::string(GetParam().verb) + " /v HTTP/1.1");
}

// Numbers 0 to 7 map to the eight verbs in order; 8 and -1 lie outside and fall back to GET.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerbTest,
    testing::Values(VerbCase{"Get", 0, "GET"}, VerbCase{"Post", 1, "POST"},
                    VerbCase{"Head", 2, "HEAD"}, VerbCase{"Put", 3, "PUT"},
                    VerbCase{"Options", 4, "OPTIONS"}, VerbCase{"Delete", 5, "DELETE"},
                    VerbCase{"Trace", 6, "TRACE"}, VerbCase{"Connect", 7, "CONNECT"},
                    VerbCase{"Eight", 8, "GET"}, VerbCase{"MinusOne", -1, "GET"}),
    CaseName());

// When both bodies are given, the byte body is sent (all three bytes, NUL included) and the
// caller's buffer is left as it was.
TEST(HttpRequestTest, ByteBodyWinsOverTextBody) {
  TestHttpServer server(Ok);
  const std::string bytes("\x00\x01\xFF", 3);
  ByteBuffer byteBody = AsBytes(bytes);
  HttpRequest(server.Url("/b"), {.method = 3, .textBody = "text", .byteBody = &byteBody});
  ASSERT_EQ(server.Requests().size(), 1U);
  EXPECT_EQ(server.Requests()[0].body, bytes);
  EXPECT_EQ(byteBody, AsBytes(bytes));
}

// An empty byte body is filled with the text body, and that same text is what gets sent.
TEST(HttpRequestTest, TextBodyFillsAnEmptyByteBody) {
  TestHttpServer server(Ok);
  ByteBuffer byteBody;
  HttpRequest(server.Url("/b"), {.method = 1, .textBody = "t=1", .byteBody = &byteBody});
  ASSERT_EQ(server.Requests().size(), 1U);
  EXPECT_EQ(server.Requests()[0].body, "t=1");
  EXPECT_EQ(byteBody, AsBytes("t=1"));
}

// GET sends no body and no Content-Length, and leaves a non-empty byte body untouched.
TEST(HttpRequestTest, GetSendsNeitherBody) {
  TestHttpServer server(Ok);
  ByteBuffer byteBody = AsBytes("bytes");
  HttpRequest(server.Url("/b"), {.textBody = "text", .byteBody = &byteBody});
  ASSERT_EQ(server.Requests().size(), 1U);
  EXPECT_EQ(server.Requests()[0].body, "");
  EXPECT_EQ(server.Requests()[0].head.find("Content-Length"), std::string::npos);
  EXPECT_EQ(byteBody, AsBytes("bytes"));
}

// HEAD sends nothing, yet the empty byte body is still filled with the text "t".
TEST(HttpRequestTest, HeadSendsNoBody) {
  TestHttpServer server([](const RecordedRequest&) { return Reply("HTTP/1.1 200 OK", ""); });
  ByteBuffer byteBody;
  HttpRequest(server.Url("/h"), {.method = 2, .textBody = "t", .byteBody = &byteBody});
  ASSERT_EQ(server.Requests().size(), 1U);
  EXPECT_EQ(server.Requests()[0].Method(), "HEAD");
  EXPECT_EQ(server.Requests()[0].head.find("Content-Length"), std::string::npos);
  EXPECT_EQ(byteBody, AsBytes("t"));
}

// The block holds the status line and the header lines joined by CRLF with no trailing separator,
// the names' case kept as sent, and it ends with the Content-Length the server appended. A 404
// body is still returned.
TEST(HttpRequestTest, ReceivedHeadersAreTheRawBlock) {
  TestHttpServer server([](const RecordedRequest&) {
    ScriptedReply reply = Reply("HTTP/1.1 404 Not Found", "gone");
    reply.headerLines = {"X-A: 1", "x-b:2"};
    return reply;
  });
  Text headers;
  const ByteBuffer body = HttpRequest(server.Url("/"), {.receivedHeaders = &headers});
  EXPECT_EQ(BodyText(body), "gone");
  EXPECT_EQ(headers, "HTTP/1.1 404 Not Found\r\nX-A: 1\r\nx-b:2\r\nContent-Length: 4");
}

TEST(HttpRequestTest, ChunkedAndLargeBodiesArriveWhole) {
  // The value i * 7 + i / 251 shifts its pattern every 251 bytes, so a lost, repeated or reordered
  // range of the 3,000,000 bytes would make the comparison fail.
  std::string large(3'000'000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) {
    large[i] = static_cast<char>(i * 7 + i / 251);
  }
  TestHttpServer server([&](const RecordedRequest& request) {
    ScriptedReply reply = Reply(
        "HTTP/1.1 200 OK", request.Target() == "/large" ? large : "abc" + large.substr(0, 5000));
    reply.chunked = request.Target() == "/chunked";
    return reply;
  });
  EXPECT_EQ(BodyText(HttpRequest(server.Url("/large"))), large);
  // "/chunked" gets chunked transfer encoding and a body of "abc" plus 5,000 bytes; "/large" gets
  // a plain body.
  EXPECT_EQ(BodyText(HttpRequest(server.Url("/chunked"))), "abc" + large.substr(0, 5000));
}

// How a reply marks the end of its body.
enum class Framing { Length, Chunks, Close };

// Sets exactly one of the three flags; with Close the server ends the body by closing the
// connection.
ScriptedReply Framed(std::string body, Framing framing) {
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", std::move(body));
  reply.chunked = framing == Framing::Chunks;
  reply.announceLength = framing == Framing::Length;
  reply.close = framing == Framing::Close;
  return reply;
}

// The bodyLimit every limit test passes; a body of exactly this many bytes must still arrive.
constexpr std::size_t kBodyLimit = 100'000;

struct BodyLimitCase {
  // Labels the generated test.
  const char* name;
  // How the server marks the end of the body.
  Framing framing;
  // The body's length in bytes.
  std::size_t size;
};

class BodyLimitTest : public testing::TestWithParam<BodyLimitCase> {};

TEST_P(BodyLimitTest, ABodyUpToTheLimitArrivesWholeAndALongerOneNotAtAll) {
  // Cuts the repeated text to exactly size bytes, for example 100,001 for "LengthOneOver".
  const std::string body = Repeated("0123456789abcdef", GetParam().size).substr(0, GetParam().size);
  TestHttpServer server(
      [&](const RecordedRequest&) { return Framed(body, GetParam().framing); });
  // Starts as the opposite of the expected result, so the test shows that the call wrote it.
  bool whole = !(body.size() <= kBodyLimit);
  const ByteBuffer received =
      HttpRequest(server.Url("/"), {.bodyLimit = kBodyLimit, .bodyWhole = &whole});
  // An over-limit body comes back empty rather than cut short: 100,001 bytes give "" and whole
  // false.
  EXPECT_EQ(BodyText(received), body.size() <= kBodyLimit ? body : "");
  // A body that the closing connection ends is whole too.
  EXPECT_EQ(whole, body.size() <= kBodyLimit);
}

// Each framing is tried at the limit and one byte over. "FarOver" sends 5,000,000 bytes with an
// announced length.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyLimitTest,
    testing::Values(BodyLimitCase{"LengthAtTheLimit", Framing::Length, kBodyLimit},
                    BodyLimitCase{"LengthOneOver", Framing::Length, kBodyLimit + 1},
                    BodyLimitCase{"ChunksAtTheLimit", Framing::Chunks, kBodyLimit},
                    BodyLimitCase{"ChunksOneOver", Framing::Chunks, kBodyLimit + 1},
                    BodyLimitCase{"CloseAtTheLimit", Framing::Close, kBodyLimit},
                    BodyLimitCase{"CloseOneOver", Framing::Close, kBodyLimit + 1},
                    BodyLimitCase{"FarOver", Framing::Length, 50 * kBodyLimit}),
    CaseName());

// A GeneratedBody keeps writing with no end. The server's count of bytes written for the first
// reply must stay under the limit plus kGeneratedOvershoot, so the client has to stop reading soon
// after the limit instead of draining the stream.
TEST(HttpRequestTest, AnEndlessBodyStopsSoonAfterTheLimit) {
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunks" : "until close");
    TestHttpServer server([&](const RecordedRequest&) {
      ScriptedReply reply = Reply("HTTP/1.1 200 OK", "");
      reply.chunked = chunked;
      reply.generated = GeneratedBody{};
      return reply;
    });
    EXPECT_TRUE(HttpRequest(server.Url("/"), {.bodyLimit = kBodyLimit}).empty());
    EXPECT_LT(server.WaitForGeneratedReplies(1).at(0), kBodyLimit + kGeneratedOvershoot);
  }
}

struct LimitCase {
  // Labels the generated test.
  const char* name;
  std::size_t blockSize;  // status line and header lines with their separators
  // Whether the block and its terminating NUL fit in 5,000 bytes.
  bool fits;
};

class HeaderLimitTest : public testing::TestWithParam<LimitCase> {};

// fixed is the status line and three header lines up to the X-Pad value, and pad makes the whole
// block blockSize bytes long. 4,999 bytes plus the NUL make 5,000 and fit. At 5,000 bytes the
// headers become 5,000 blanks and the stale received cookies are emptied, while the body "ok"
// still arrives.
TEST_P(HeaderLimitTest, BlockAndNulMustFitIn5000Bytes) {
  const std::string fixed = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 2\r\nX-Pad: ";
  const std::string pad(GetParam().blockSize - fixed.size(), 'p');
  TestHttpServer server([&](const RecordedRequest&) {
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", "ok");
    reply.headerLines = {"Set-Cookie: a=1", "Content-Length: 2", "X-Pad: " + pad};
    // Keeps the server from adding its own Content-Length, so the block is exactly the lines
    // listed.
    reply.announceLength = false;
    return reply;
  });
  Text cookies;
  Text headers;
  Text received = "stale";
  const ByteBuffer body =
      HttpRequest(server.Url("/"),
                  {.cookies = &cookies, .receivedCookies = &received, .receivedHeaders = &headers});
  EXPECT_EQ(BodyText(body), "ok");
  if (GetParam().fits) {
    EXPECT_EQ(headers, fixed + pad);
    EXPECT_EQ(received, "a=1");
  } else {
    EXPECT_EQ(headers, Text(5000, ' '));
    EXPECT_EQ(received, "");
  }
}

// Covers the largest block that fits, the first that does not, and one far over the limit.
INSTANTIATE_TEST_SUITE_P(Cases, HeaderLimitTest,
                         testing::Values(LimitCase{"Fits4999", 4999, true},
                                         LimitCase{"TooLong5000", 5000, false},
                                         LimitCase{"FarTooLong", 60000, false}),
                         CaseName());

// Four cookie lines; two differ from "Set-Cookie: " only in the case of the name or in the
// spacing.
ScriptedReply SetsCookies(const RecordedRequest&) {
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", "");
  reply.headerLines = {"Set-Cookie: sid=abc; path=/", "set-cookie: x=1", "Set-Cookie:y=2",
                       "Set-Cookie: lang=zh"};
  return reply;
}

// Only lines spelled exactly "Set-Cookie: " count, so x and y are ignored. Attributes after ";"
// are dropped, and the values are joined with "; ". With mergeCookies false, the given cookies
// stay as they were.
TEST(HttpRequestTest, ReceivedCookiesFromExactSetCookieLines) {
  TestHttpServer server(SetsCookies);
  Text cookies = "old=1";
  Text received;
  HttpRequest(server.Url("/"),
              {.cookies = &cookies, .receivedCookies = &received, .mergeCookies = false});
  EXPECT_EQ(received, "sid=abc; lang=zh");
  EXPECT_EQ(cookies, "old=1");
}

// Merging puts the received cookies first and the given ones that were not overridden after them:
// sid=old gives way to sid=abc, and a=1 moves to the end. The result goes to both outputs, while
// the request itself carried the cookies from before the call.
TEST(HttpRequestTest, ReceivedCookiesMergedIntoTheGivenOnes) {
  TestHttpServer server(SetsCookies);
  Text cookies = "sid=old; a=1";
  Text received;
  HttpRequest(server.Url("/"), {.cookies = &cookies, .receivedCookies = &received});
  EXPECT_EQ(received, "sid=abc; lang=zh; a=1");
  EXPECT_EQ(cookies, "sid=abc; lang=zh; a=1");
  EXPECT_NE(server.Requests()[0].head.find("\r\nCookie: sid=old; a=1\r\n"), std::string::npos);
}

// "/dir/start" (302) and "/dir/see-other" (303) point to the relative "next?q=1", which resolves
// against "/dir/". "/dir/temporary" (307) points to "/dir/next". Every other target ends the chain
// with 200 "arrived".
ScriptedReply Redirects(const RecordedRequest& request) {
  if (request.Target() == "/dir/start" || request.Target() == "/dir/see-other") {
    ScriptedReply reply =
        Reply(request.Target() == "/dir/start" ? "HTTP/1.1 302 Found" : "HTTP/1.1 303 See Other",
              "moved");
    reply.headerLines = {"Location: next?q=1"};
    return reply;
  }
  if (request.Target() == "/dir/temporary") {
    ScriptedReply reply = Reply("HTTP/1.1 307 Temporary Redirect", "");
    reply.headerLines = {"Location: /dir/next"};
    return reply;
  }
  return Reply("HTTP/1.1 200 OK", "arrived");
}

// receivedHeaders hold only the final answer's block, not the 302 before it.
TEST(HttpRequestTest, RedirectFollowed) {
  TestHttpServer server(Redirects);
  Text headers;
  const ByteBuffer body = HttpRequest(server.Url("/dir/start"), {.receivedHeaders = &headers});
  EXPECT_EQ(BodyText(body), "arrived");
  EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 7");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[1].Target(), "/dir/next?q=1");
  // The composed lines go with the followed request too.
  EXPECT_NE(requests[1].head.find("\r\nReferer: " + server.Url("/dir/start") + "\r\n"),
            std::string::npos);
}

// The blank in the path is matched literally on the request line, and the relative "next" still
// resolves against "/dir/".
TEST(HttpRequestTest, RelativeRedirectResolvesAgainstAPathWithABlank) {
  TestHttpServer server([](const RecordedRequest& request) {
    if (request.head.starts_with("GET /dir/my start ")) {
      ScriptedReply reply = Reply("HTTP/1.1 302 Found", "");
      reply.headerLines = {"Location: next"};
      return reply;
    }
    return Reply("HTTP/1.1 200 OK", "arrived");
  });
  EXPECT_EQ(BodyText(HttpRequest(server.Url("/dir/my start"))), "arrived");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[1].Target(), "/dir/next");
}

// With noRedirect the 302 is the result: its body, its Location line and a single request.
TEST(HttpRequestTest, RedirectNotFollowed) {
  TestHttpServer server(Redirects);
  Text headers;
  const ByteBuffer body =
      HttpRequest(server.Url("/dir/start"), {.receivedHeaders = &headers, .noRedirect = true});
  EXPECT_EQ(BodyText(body), "moved");
  EXPECT_EQ(headers, "HTTP/1.1 302 Found\r\nLocation: next?q=1\r\nContent-Length: 5");
  EXPECT_EQ(server.Requests().size(), 1U);
}

// requests[1] and requests[3] are the followed requests. After 303 a POST becomes a GET without a
// body; after 307 it stays a POST and keeps "b=2".
TEST(HttpRequestTest, RedirectChangesPostAsBrowsersDo) {
  TestHttpServer server(Redirects);
  HttpRequest(server.Url("/dir/see-other"), {.method = 1, .textBody = "a=1"});
  HttpRequest(server.Url("/dir/temporary"), {.method = 1, .textBody = "b=2"});
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4U);
  EXPECT_EQ(requests[1].Method(), "GET");
  EXPECT_EQ(requests[1].body, "");
  EXPECT_EQ(requests[3].Method(), "POST");
  EXPECT_EQ(requests[3].body, "b=2");
}

// The absolute Location names localhost and the target's port. Only the request line and the Host
// line are compared, up to "\r\nAccept".
TEST(HttpRequestTest, RedirectToAnotherServerNamesItsHost) {
  TestHttpServer target(Ok);
  TestHttpServer server([&](const RecordedRequest&) {
    ScriptedReply reply = Reply("HTTP/1.1 301 Moved Permanently", "");
    reply.headerLines = {"Location: http://localhost:" + std::to_string(target.Port()) + "/there"};
    return reply;
  });
  EXPECT_EQ(BodyText(HttpRequest(server.Url("/"))), "fine");
  ASSERT_EQ(target.Requests().size(), 1U);
  EXPECT_EQ(target.Requests()[0].head.substr(0, target.Requests()[0].head.find("\r\nAccept")),
            "GET /there HTTP/1.1\r\nHost: localhost:" + std::to_string(target.Port()));
}

// The Cookie and Authorization lines are the ones a redirect to another origin must leave behind,
// and X-Keep one it must keep. The values are compared only as literal text.
const Text kCallerIdentity = "Cookie: mine=1\r\nAuthorization: Basic eA==\r\nX-Keep: 1";

// The value of the line that names `name` exactly; empty without one.
std::string HeaderValue(const RecordedRequest& request, const std::string& name) {
  const std::size_t at = request.head.find("\r\n" + name + ": ");
  if (at == std::string::npos) {
    return "";
  }
  // The offset 4 skips the leading CRLF and the ": " after the name. In "\r\nHost: a\r\n" the
  // match is at 0 and the value "a" starts at 0 + 4 + 4 = 8.
  const std::size_t start = at + name.size() + 4;
  return request.head.substr(start, request.head.find("\r\n", start) - start);
}

// On the same origin the caller's own Host, Cookie and Authorization lines go on to the followed
// request unchanged.
TEST(HttpRequestTest, RedirectWithinTheOriginKeepsTheCallersLines) {
  TestHttpServer server(Redirects);
  HttpRequest(server.Url("/dir/start"), {.headers = "Host: named.example\r\n" + kCallerIdentity});
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(HeaderValue(requests[1], "Host"), "named.example");
  EXPECT_EQ(HeaderValue(requests[1], "Cookie"), "mine=1");
  EXPECT_EQ(HeaderValue(requests[1], "Authorization"), "Basic eA==");
}

// A redirect to another origin; the process store holds the cookie jar=1 for
// localhost, which follows the rules of its own domain.
struct OriginCase {
  // Labels the generated test.
  const char* name;
  // The host name put into the redirect's Location.
  const char* targetHost;
  const char* storeCookie;  // what the followed request carries from the store
};

class RedirectToAnotherOriginTest : public testing::TestWithParam<OriginCase> {};

TEST_P(RedirectToAnotherOriginTest, LeavesTheCallersHostCookieAndAuthorizationBehind) {
  TestHttpServer target([](const RecordedRequest& request) {
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", "there");
    if (request.Target() == "/there/set") {
      reply.headerLines = {"Set-Cookie: jar=1; Path=/there"};
    }
    return reply;
  });
  const std::string there =
      "http://" + std::string(GetParam().targetHost) + ":" + std::to_string(target.Port());
  HttpRequest("http://localhost:" + std::to_string(target.Port()) + "/there/set");
  TestHttpServer server([&](const RecordedRequest&) {
    ScriptedReply reply = Reply("HTTP/1.1 302 Found", "");
    reply.headerLines = {"Location: " + there + "/there/page"};
    return reply;
  });
  const ByteBuffer body =
      HttpRequest(server.Url("/"), {.headers = "Host: named.example\r\n" + kCallerIdentity});
  EXPECT_EQ(BodyText(body), "there");
  ASSERT_EQ(server.Requests().size(), 1U);
  EXPECT_EQ(HeaderValue(server.Requests()[0], "Cookie"), "mine=1");
  const auto followed = target.Requests();
  ASSERT_EQ(followed.size(), 2U);
  EXPECT_EQ(HeaderValue(followed[1], "Host"), there.substr(7));
  EXPECT_EQ(HeaderValue(followed[1], "Cookie"), GetParam().storeCookie);
  EXPECT_EQ(HeaderValue(followed[1], "Authorization"), "");
  EXPECT_EQ(HeaderValue(followed[1], "X-Keep"), "1");
}

INSTANTIATE_TEST_SUITE_P(Cases, RedirectToAnotherOriginTest,
                         testing::Values(OriginCase{"AnotherHost", "localhost", "jar=1"},
                                         OriginCase{"AnotherPort", "127.0.0.1", ""}),
                         CaseName());

TEST(HttpRequestTest, HeadDoesNotWaitForABody) {
  // A HEAD answer announcing a body it does not carry, on a connection that
  // closes: waiting for that body would fail the transfer and stop the
  // redirect from being followed.
  TestHttpServer server([](const RecordedRequest& request) {
    // "/r" is a 302 and "/final" a 200. Both claim a 100-byte body they never send and then close;
    // the checks show that the followed request is again a HEAD and that the final answer is
    // reported.
    ScriptedReply reply =
        Reply(request.Target() == "/r" ? "HTTP/1.1 302 Found" : "HTTP/1.1 200 OK", "");
    reply.headerLines = {"Location: /final", "Content-Length: 100"};
    reply.announceLength = false;
    reply.close = true;
    return reply;
  });
  Text headers;
  HttpRequest(server.Url("/r"), {.method = 2, .receivedHeaders = &headers});
  EXPECT_EQ(headers.substr(0, 15), "HTTP/1.1 200 OK");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[1].Method(), "HEAD");
}

// Through an HTTP proxy the request line carries the absolute URL, and Host includes ":81" only
// when the URL names a port. completeHeaders false keeps the expected head exact.
TEST(HttpRequestTest, ProxyForHttpSeesTheAbsoluteTarget) {
  TestHttpServer proxy(Ok);
  const ByteBuffer body = HttpRequest("http://site.example:81/a/b?c",
                                      {.proxy = proxy.Origin(), .completeHeaders = false});
  EXPECT_EQ(BodyText(body), "fine");
  HttpRequest("http://site.example/x", {.proxy = proxy.Origin(), .completeHeaders = false});
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].head,
            "GET http://site.example:81/a/b?c HTTP/1.1\r\nHost: site.example:81\r\n" +
                kDefaultAgentLine + "\r\n");
  EXPECT_EQ(requests[1].Target(), "http://site.example/x");
}

// An https URL opens a CONNECT tunnel to site.example:443 carrying the default agent line. The
// proxy's 403 refuses it, so no page body comes back.
TEST(HttpRequestTest, ProxyForHttpsTunnels) {
  TestHttpServer proxy([](const RecordedRequest&) { return Reply("HTTP/1.1 403 Forbidden", ""); });
  const ByteBuffer body = HttpRequest("https://site.example/a", {.proxy = proxy.Origin()});
  EXPECT_TRUE(body.empty());
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].Method(), "CONNECT");
  EXPECT_EQ(requests[0].Target(), "site.example:443");
  EXPECT_NE(requests[0].head.find("\r\n" + kDefaultAgentLine), std::string::npos);
}

// A proxy text beginning with "socks=" routes both the plain and the TLS request through the
// SOCKS4 server, which records each destination in order. ScopedHttpTrust makes the TLS server's
// certificate trusted for this scope, and its page contains "Cipher".
TEST(HttpRequestTest, SocksEntryGoesThroughTheSocksProxy) {
  TestHttpServer server(Ok);
  TlsTestServer tls;
  ASSERT_TRUE(tls.Running());
  const ScopedHttpTrust trust(TrustFor(ServerTrust::Bundle, tls.CertificateFile()));
  Socks4TestServer socks;
  const Text proxy = "socks=" + socks.Origin();
  const ByteBuffer plain = HttpRequest(server.Url("/via"), {.proxy = proxy});
  const ByteBuffer secure =
      HttpRequest("https://127.0.0.1:" + std::to_string(tls.Port()) + "/", {.proxy = proxy});
  EXPECT_EQ(BodyText(plain), "fine");
  ASSERT_EQ(server.Requests().size(), 1U);
  EXPECT_EQ(server.Requests()[0].Target(), "/via");
  EXPECT_NE(BodyText(secure).find("Cipher"), std::string::npos);
  EXPECT_EQ(socks.Destinations(),
            (std::vector<std::string>{server.Origin(), "127.0.0.1:" + std::to_string(tls.Port())}));
}

// http_proxy points elsewhere, yet the page still comes straight from the server. The variable is
// cleared before the assertions so that a failing check cannot leave it set.
TEST(HttpRequestTest, DirectConnectionIgnoresProxyVariables) {
  TestHttpServer server(Ok);
  setenv("http_proxy", "http://127.0.0.1:9", 1);
  const ByteBuffer body = HttpRequest(server.Url("/"));
  unsetenv("http_proxy");
  EXPECT_EQ(BodyText(body), "fine");
}

// A page from a server whose certificate no authority signed.
class PageCertificateTest : public testing::TestWithParam<ServerTrustCase> {};

// Each kServerTrustCases row gives a trust setting and whether the page should arrive. The headers
// are printed when the check fails.
TEST_P(PageCertificateTest, ArrivesOnlyWhenItsCertificateIsTrustedOrChecksAreOff) {
  TlsTestServer server;
  ASSERT_TRUE(server.Running());
  const ScopedHttpTrust trust(TrustFor(GetParam().trust, server.CertificateFile()));
  Text headers;
  const ByteBuffer body = HttpRequest(server.Url("/"), {.receivedHeaders = &headers});
  EXPECT_EQ(headers.starts_with("HTTP/1.0 200 ok"), GetParam().arrives) << headers;
  EXPECT_EQ(BodyText(body).find("Cipher") != std::string::npos, GetParam().arrives);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageCertificateTest, testing::ValuesIn(kServerTrustCases),
                         CaseName());

// The port belongs to a server already destroyed, so nothing should answer there, and the second
// URL has a blank in its host name. In both cases the call still runs its last steps: headers
// become 5,000 blanks, "a=1; a=2" collapses to "a=1" in both cookie outputs, and the byte body is
// filled with "t".
TEST(HttpRequestTest, FailedConnectionStillRunsTheLastSteps) {
  int port = 0;
  {
    TestHttpServer closed(Ok);
    port = closed.Port();
  }
  for (const std::string& url :
       {"http://127.0.0.1:" + std::to_string(port) + "/", std::string("http://exa mple/")}) {
    Text cookies = "a=1; a=2";
    Text received = "stale";
    Text headers = "stale";
    ByteBuffer byteBody;
    const ByteBuffer body = HttpRequest(url, {.method = 1,
                                              .textBody = "t",
                                              .cookies = &cookies,
                                              .receivedCookies = &received,
                                              .receivedHeaders = &headers,
                                              .byteBody = &byteBody});
    EXPECT_TRUE(body.empty()) << url;
    EXPECT_EQ(headers, Text(5000, ' ')) << url;
    EXPECT_EQ(received, "a=1") << url;
    EXPECT_EQ(cookies, "a=1") << url;
    EXPECT_EQ(byteBody, AsBytes("t")) << url;
  }
}

// Addresses come from remote pages; a control byte in one must not reach the
// request line or the Referer line.
struct UnusableCase {
  // Labels the generated test.
  const char* name;
  // Built into the URL as it stands, control bytes included.
  std::string path;
};

class UnusableAddressTest : public testing::TestWithParam<UnusableCase> {};

// Both HttpRequest and DownloadWholeFile refuse the address before connecting, as the server's
// count of zero accepted connections shows. The headers come back as the usual 5,000 blanks.
TEST_P(UnusableAddressTest, NothingIsSent) {
  TestHttpServer server(Ok);
  const std::string url = server.Url(GetParam().path);
  Text headers = "stale";
  EXPECT_TRUE(HttpRequest(url, {.receivedHeaders = &headers}).empty());
  EXPECT_EQ(headers, Text(5000, ' '));
  const DownloadResult download = DownloadWholeFile(url);
  EXPECT_TRUE(download.body.empty());
  EXPECT_FALSE(download.complete);
  EXPECT_EQ(server.AcceptedConnections(), 0);
}

// The Nul row passes an explicit length of 4 so the NUL survives the std::string constructor. Tab
// (0x09) and DEL (0x7F) count as control bytes too.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableAddressTest,
    testing::Values(UnusableCase{"CarriageReturns", "/x HTTP/1.1\rX-Injected: 1\rY: /z"},
                    UnusableCase{"LineFeed", "/x\nX-Injected: 1"},
                    UnusableCase{"LineBreak", "/x\r\nX-Injected: 1"},
                    UnusableCase{"Nul", std::string("/x\0y", 4)}, UnusableCase{"Tab", "/x\ty"},
                    UnusableCase{"Delete", "/x\x7Fy"}, UnusableCase{"BeforeThePath", "\r\n/x"}),
    CaseName());

struct EndingCase {
  // Labels the generated test.
  const char* name;
  // How the server stops: closing the connection, or falling silent.
  BodyEnd end;
  // The number of body bytes sent before it stops.
  std::size_t sentBytes;
  // The body text the call must return.
  const char* body;
};

class EarlyEndTest : public testing::TestWithParam<EndingCase> {};

// What arrived is returned, though it is not the whole body.
TEST_P(EarlyEndTest, KeepsWhatArrived) {
  // Shorter waits let the stalled case end within seconds instead of the client's usual time-outs.
  const ScopedHttpTimeouts quick({2s, 1s});
  TestHttpServer server(
      [](const RecordedRequest&) { return EndingEarly(GetParam().end, GetParam().sentBytes); });
  Text headers;
  bool whole = true;
  const ByteBuffer body =
      HttpRequest(server.Url("/"), {.receivedHeaders = &headers, .bodyWhole = &whole});
  // Content-Length announced 10 bytes, but only the bytes that arrived are returned, and whole is
  // false.
  EXPECT_EQ(BodyText(body), GetParam().body);
  EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 10");
  EXPECT_FALSE(whole);
}

// Closed sends "0123" and closes the connection; Stalled sends "0" and then nothing until the
// shortened wait runs out.
INSTANTIATE_TEST_SUITE_P(Cases, EarlyEndTest,
                         testing::Values(EndingCase{"Closed", BodyEnd::Close, 4, "0123"},
                                         EndingCase{"Stalled", BodyEnd::Stall, 1, "0"}),
                         CaseName());

// The huge length is a plain header line, and announceLength false keeps the server from adding
// its own. The call must still return the four bytes that arrived.
TEST(HttpRequestTest, AFalseHugeLengthKeepsWhatArrived) {
  TestHttpServer server([](const RecordedRequest&) {
    ScriptedReply reply = EndingEarly(BodyEnd::Close, 4);
    reply.headerLines = {"Content-Length: 999999999999999"};
    reply.announceLength = false;
    return reply;
  });
  EXPECT_EQ(BodyText(HttpRequest(server.Url("/"))), "0123");
}

// The reply comes only after 10 seconds, later than the shortened waits allow, so the call ends
// with no body and with headers of 5,000 blanks, as other failures do.
TEST(HttpRequestTest, StallBeforeAnyAnswerEndsWithNothing) {
  const ScopedHttpTimeouts quick({2s, 1s});
  TestHttpServer server([](const RecordedRequest&) {
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", "late");
    reply.delay = 10s;
    return reply;
  });
  Text headers;
  EXPECT_TRUE(HttpRequest(server.Url("/"), {.receivedHeaders = &headers}).empty());
  EXPECT_EQ(headers, Text(5000, ' '));
}

}  // namespace
}  // namespace vexa
