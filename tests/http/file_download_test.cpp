/*
 * Tests DownloadWholeFile against local scripted HTTP and TLS servers. Each test checks what the
 * download hands back: the body, the complete flag, the failure kind, the content type and size,
 * and the exact requests the server recorded. Parameterized suites run every case through one
 * server lambda that reads GetParam() on each request, so one test body covers many replies. The
 * shared per-host place limit from DownloadPlaces() is filled by some tests to force a wait or a
 * pending redirect, and a std::stop_source cancels downloads running on another thread. Some tests
 * change process-wide settings (the proxy environment, ScopedHttpTimeouts, ScopedHttpTrust) for
 * the time they run.
 */
#include "http/file_download.h"
#include "http/transfer/transfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "http/transfer/content_decoding.h"
#include "http/curl/curl_handle.h"
#include "http/connections/host_places.h"
#include "http/http_client.h"
#include "sample/site_pages.h"
#include "tests/support/case_name.h"
#include "tests/support/compressed_body.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/process_counts.h"
#include "tests/support/test_http_server.h"
#include "tests/support/tls_test_server.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;

// Expects the fragment "#part" to be dropped from the request target while the query is kept, and
// the request to go out as HTTP/1.0 with this header set in this order; the compare is exact, so
// any added, removed or reordered header fails it.
TEST(FileDownloadTest, RequestBytes) {
  TestHttpServer server([](const RecordedRequest&) { return Reply("HTTP/1.1 200 OK", "JPEG"); });
  const DownloadResult result = DownloadWholeFile(server.Url("/img/A.jpg?s=1#part"));
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(BodyText(result.body), "JPEG");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].head,
            "GET /img/A.jpg?s=1 HTTP/1.0\r\nHost: " + server.Origin() +
                "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"
                "\r\nAccept: */*\r\nConnection: keep-alive\r\n\r\n");
}

// One scripted reply, and the body, completeness and failure kind the download must end with.
struct OutcomeCase {
  const char* name;
  ScriptedReply reply;
  std::string body;
  bool complete;
  DownloadFailure failure;
};

// A 2500-byte body sent with chunked transfer coding; the matching case expects the same 2500
// bytes back, joined from the chunks.
ScriptedReply Chunked() {
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", std::string(2500, 'c'));
  reply.chunked = true;
  return reply;
}

// With no length announced and the connection closed after the body, only the close marks the end;
// the case expects this to count as complete.
ScriptedReply UntilClose() {
  ScriptedReply reply = Reply("HTTP/1.0 200 OK", "no length");
  reply.announceLength = false;
  reply.close = true;
  return reply;
}

class DownloadOutcomeTest : public testing::TestWithParam<OutcomeCase> {};

TEST_P(DownloadOutcomeTest, BodyAndCompleteness) {
  // Shortens the client's timeouts while this object lives, so the StalledInTheBody case reaches
  // TimedOut within seconds.
  const ScopedHttpTimeouts quick({2s, 1s});
  // Captures nothing and reads GetParam() for every request, so each request of a case gets the
  // same reply.
  TestHttpServer server([](const RecordedRequest&) { return GetParam().reply; });
  const DownloadResult result = DownloadWholeFile(server.Url("/p.jpg"));
  EXPECT_EQ(BodyText(result.body), GetParam().body);
  EXPECT_EQ(result.complete, GetParam().complete);
  EXPECT_EQ(result.failure, GetParam().failure);
}

// Cases with an error status still pass on the body but are not complete, with failure None.
// EndingEarly cases send four body bytes ("0123") and then close or reset, or stall with none,
// each mapped to its own failure kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadOutcomeTest,
    testing::Values(
        OutcomeCase{"Whole", Reply("HTTP/1.1 200 OK", "JPEG"), "JPEG", true,
                    DownloadFailure::None},
        OutcomeCase{"ChunkedWhole", Chunked(), std::string(2500, 'c'), true,
                    DownloadFailure::None},
        OutcomeCase{"EndsWithTheConnection", UntilClose(), "no length", true,
                    DownloadFailure::None},
        // The status tells what is wrong; the transfer itself went well.
        OutcomeCase{"NotFoundPage", Reply("HTTP/1.1 404 Not Found", "missing"), "missing", false,
                    DownloadFailure::None},
        OutcomeCase{"ServerError", Reply("HTTP/1.1 500 Oops", "oops"), "oops", false,
                    DownloadFailure::None},
        OutcomeCase{"ShorterThanAnnounced", EndingEarly(BodyEnd::Close, 4), "0123", false,
                    DownloadFailure::CutShort},
        OutcomeCase{"ResetInTheBody", EndingEarly(BodyEnd::Reset, 4), "0123", false,
                    DownloadFailure::Reset},
        OutcomeCase{"StalledInTheBody", EndingEarly(BodyEnd::Stall, 0), "", false,
                    DownloadFailure::TimedOut}),
    CaseName());

// The Content-Type expected from the final answer; empty when it has none.
struct TypeCase {
  const char* name;
  std::vector<std::string> redirectLines;  // a redirect answered first, with these lines
  std::vector<std::string> lines;          // the final answer's lines
  const char* contentType;
};

class ContentTypeTest : public testing::TestWithParam<TypeCase> {};

// The server answers /p.jpg with a 302 to /final.jpg only when the case has redirect lines. The
// expected type comes from the final answer alone: lower-cased, with parameters and blanks
// stripped, and empty when that answer names none, even if the redirect did.
TEST_P(ContentTypeTest, MediaTypeOfTheFinalAnswer) {
  TestHttpServer server([](const RecordedRequest& request) {
    // Only the first target can redirect, so /final.jpg always gets the case's final lines and the
    // redirect cannot repeat.
    const bool redirect = request.Target() == "/p.jpg" && !GetParam().redirectLines.empty();
    ScriptedReply reply = Reply(redirect ? "HTTP/1.1 302 Found" : "HTTP/1.1 200 OK", "body");
    reply.headerLines = redirect ? GetParam().redirectLines : GetParam().lines;
    if (redirect) {
      reply.headerLines.push_back("Location: /final.jpg");
    }
    return reply;
  });
  const DownloadResult result = DownloadWholeFile(server.Url("/p.jpg"));
  EXPECT_EQ(BodyText(result.body), "body");
  EXPECT_EQ(result.contentType, GetParam().contentType);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentTypeTest,
    testing::Values(TypeCase{"Picture", {}, {"Content-Type: image/jpeg"}, "image/jpeg"},
                    TypeCase{"LowerCasedWithoutParameters",
                             {},
                             {"Content-Type: Text/HTML; charset=utf-8"},
                             "text/html"},
                    TypeCase{
                        "BlanksAndNameCase", {}, {"content-TYPE:  image/png \t;q=1"}, "image/png"},
                    TypeCase{"None", {}, {}, ""},
                    TypeCase{"RedirectsTypeIsNotTheAnswers", {"Content-Type: text/html"}, {}, ""},
                    TypeCase{"AnswerAfterARedirect",
                             {"Content-Type: text/html"},
                             {"Content-Type: image/gif"},
                             "image/gif"}),
    CaseName());

struct CodingCase {
  const char* name;
  const char* coding;  // the answer's Content-Encoding
  std::string body;    // as sent
  bool complete;
  bool untilClose = false;  // over HTTP/1.0, ended by closing the connection, no length
};

// The picture every complete case must decode back to.
const std::string kJpeg = sample::PictureBytes(1, 3000);
// Large enough that half of its coded stream still decodes to bytes.
const std::string kLargeJpeg = sample::PictureBytes(1, 20000);

// The first half of a coded stream.
std::string Cut(const std::string& coded) { return coded.substr(0, coded.size() / 2); }

class ContentCodingTest : public testing::TestWithParam<CodingCase> {};

// The request asks for no coding; what arrives coded anyway is decoded, and
// what cannot be decoded, or whose coded stream does not end, fails the
// download.
TEST_P(ContentCodingTest, ArrivesDecodedOrFails) {
  // One reply per case, built from the case's coding, body and untilClose flag.
  TestHttpServer server([](const RecordedRequest&) {
    ScriptedReply reply =
        Reply(GetParam().untilClose ? "HTTP/1.0 200 OK" : "HTTP/1.1 200 OK", GetParam().body);
    reply.headerLines = {"Content-Type: image/jpeg",
                         std::string("Content-Encoding: ") + GetParam().coding};
    // Both settings come from untilClose, so an HTTP/1.0 reply without a length always ends with
    // the close, and an HTTP/1.1 reply always announces its length.
    reply.announceLength = !GetParam().untilClose;
    reply.close = GetParam().untilClose;
    return reply;
  });
  const DownloadResult result = DownloadWholeFile(server.Url("/p.jpg"));
  EXPECT_EQ(result.complete, GetParam().complete);
  if (GetParam().complete) {
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 3000-byte binary bodies.
    EXPECT_TRUE(BodyText(result.body) == kJpeg);
    // The size reported is that of the decoded bytes, not of the coded bytes sent.
    EXPECT_EQ(result.size, kJpeg.size());
  }
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1U);
  // "ncoding" matches Accept-Encoding and any other header ending that way, whatever the case of
  // its first letter, so the request may name no coding at all; the head is printed when this
  // fails.
  EXPECT_EQ(requests[0].head.find("ncoding"), std::string::npos) << requests[0].head;
}

// The complete cases show what decoding accepts: several gzip members in a row, deflate with or
// without its zlib wrapper, a coding name in any letter case with blanks around it, and a zstd
// window up to kMostZstdWindowLog. It rejects stacked codings, unknown names, bytes after the
// stream's end, and a stream cut in half, even when a closed connection ends the body.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentCodingTest,
    testing::Values(
        CodingCase{"Gzip", "gzip", Gzipped(kJpeg), true},
        CodingCase{"OldNameOfGzip", "x-gzip", Gzipped(kJpeg), true},
        CodingCase{"GzipMembersInARow", "gzip",
                   Gzipped(kJpeg.substr(0, 1000)) + Gzipped(kJpeg.substr(1000)), true},
        CodingCase{"Deflate", "deflate", Deflated(kJpeg), true},
        CodingCase{"RawDeflate", "deflate", RawDeflated(kJpeg), true},
        CodingCase{"Zstd", "zstd", ZstdCompressed(kJpeg), true},
        CodingCase{"Brotli", "br", BrotliCompressed(kJpeg), true},
        CodingCase{"Identity", "identity", kJpeg, true},
        CodingCase{"NameCaseAndBlanks", " GZip ", Gzipped(kJpeg), true},
        CodingCase{"UnknownCoding", "x-squeeze", kJpeg, false},
        CodingCase{"CodedTwice", "gzip, gzip", Gzipped(Gzipped(kJpeg)), false},
        CodingCase{"NoGzipUnderItsName", "gzip", kJpeg, false},
        CodingCase{"BrokenGzip", "gzip", Gzipped(kJpeg).replace(10, 16, 16, '\xFF'), false},
        CodingCase{"GarbageAfterTheGzipStream", "gzip", Gzipped(kJpeg) + "garbage", false},
        CodingCase{"GarbageAfterTheDeflateStream", "deflate", Deflated(kJpeg) + "x", false},
        CodingCase{"GarbageAfterTheZstdFrame", "zstd", ZstdCompressed(kJpeg) + "garbage", false},
        CodingCase{"GarbageAfterTheBrotliStream", "br", BrotliCompressed(kJpeg) + "x", false},
        CodingCase{"GzipCutInHalf", "gzip", Cut(Gzipped(kLargeJpeg)), false},
        CodingCase{"GzipCutInHalfEndedByClose", "gzip", Cut(Gzipped(kLargeJpeg)), false, true},
        CodingCase{"DeflateCutInHalf", "deflate", Cut(Deflated(kLargeJpeg)), false},
        CodingCase{"RawDeflateCutInHalf", "deflate", Cut(RawDeflated(kLargeJpeg)), false},
        CodingCase{"ZstdCutInHalf", "zstd", Cut(ZstdCompressed(kLargeJpeg)), false},
        CodingCase{"BrotliCutInHalf", "br", Cut(BrotliCompressed(kLargeJpeg)), false},
        CodingCase{"ZstdWindowAtTheMost", "zstd", ZstdCompressed(kJpeg, kMostZstdWindowLog), true},
        CodingCase{"ZstdWindowWider", "zstd", ZstdCompressed(kJpeg, kMostZstdWindowLog + 1),
                   false}),
    CaseName());

// An empty body cannot end a coded stream.
TEST(FileDownloadTest, EmptyCodedBodyIsNotWhole) {
  TestHttpServer server([](const RecordedRequest&) {
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", "");
    reply.headerLines = {"Content-Encoding: gzip"};
    return reply;
  });
  // The download must not be complete, although the transfer ends normally with an announced
  // length of zero.
  EXPECT_FALSE(DownloadWholeFile(server.Url("/p.jpg")).complete);
}

// Sizes of a zstd body and of what it decodes to, and whether that ratio is allowed.
struct RatioCase {
  const char* name;
  std::uint64_t coded;    // bytes of the whole body
  std::uint64_t decoded;  // that it decodes to
  bool complete;
};

class DecodedRatioTest : public testing::TestWithParam<RatioCase> {};

// A zstd body of zeros that decode evenly, padded in front to its size by a
// frame that decodes to nothing: wherever the body's chunks end, the bytes
// decoded so far stay within the ratio of the whole body's.
TEST_P(DecodedRatioTest, DecodesToAtMostTheRatio) {
  // ZstdZeros makes a frame decoding to `decoded` zero bytes. The skippable frame pads the body to
  // exactly `coded` bytes, which needs zeros.size() to be no larger than coded.
  const std::string zeros = ZstdZeros(GetParam().decoded);
  const std::string body = ZstdSkippableFrame(GetParam().coded - zeros.size()) + zeros;
  TestHttpServer server([&](const RecordedRequest&) {
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", body);
    reply.headerLines = {"Content-Encoding: zstd"};
    return reply;
  });
  std::uint64_t taken = 0;
  // The sink counts every decoded byte handed on, so the bound below is checked on failure too,
  // not only on the final result.
  const DownloadResult result = DownloadWholeFile(server.Url("/p.bmp"), [&](auto chunk) {
    taken += chunk.size();
    return true;
  });
  EXPECT_EQ(result.complete, GetParam().complete);
  EXPECT_EQ(result.failure,
            GetParam().complete ? DownloadFailure::None : DownloadFailure::TooLarge);
  // Taken over the whole body, not per chunk. With kRatioBody = 16384, the decoded bytes may reach
  // kMostDecodedRatio * 16384 and no more.
  EXPECT_LE(taken, kMostDecodedRatio * GetParam().coded);
  if (GetParam().complete) {
    EXPECT_EQ(taken, GetParam().decoded);
  }
}

// The coded size of both ratio cases: 16 * 1024 = 16384 bytes.
constexpr std::uint64_t kRatioBody = 16 * 1024;
constexpr std::uint64_t kMostRatioDecoded = kMostDecodedRatio * kRatioBody;

// AtTheRatio decodes to exactly kMostRatioDecoded and completes; one more decoded byte turns it
// into TooLarge.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodedRatioTest,
    testing::Values(RatioCase{"AtTheRatio", kRatioBody, kMostRatioDecoded, true},
                    RatioCase{"OneByteOver", kRatioBody, kMostRatioDecoded + 1, false}),
    CaseName());

TEST(FileDownloadTest, ResetDuringTheBodyFails) {
  TestHttpServer server([](const RecordedRequest&) { return EndingEarly(BodyEnd::Reset, 4); });
  const DownloadResult result = DownloadWholeFile(server.Url("/p.jpg"));
  EXPECT_FALSE(result.complete);
  // Whether the bytes before the reset are read depends on the moment it arrives.
  EXPECT_TRUE(std::string("0123").starts_with(BodyText(result.body)));
}

// /old.jpg redirects once to /p.jpg, while /loop redirects to itself forever, so only the redirect
// limit can end that download, with TooManyRedirects.
TEST(FileDownloadTest, FollowsRedirects) {
  TestHttpServer server([](const RecordedRequest& request) {
    if (request.Target() == "/p.jpg") {
      return Reply("HTTP/1.1 200 OK", "JPEG");
    }
    ScriptedReply reply = Reply("HTTP/1.1 302 Found", "moved");
    reply.headerLines = {request.Target() == "/loop" ? "Location: /loop" : "Location: /p.jpg"};
    return reply;
  });
  const DownloadResult moved = DownloadWholeFile(server.Url("/old.jpg"));
  EXPECT_TRUE(moved.complete);
  EXPECT_EQ(BodyText(moved.body), "JPEG");
  const DownloadResult looping = DownloadWholeFile(server.Url("/loop"));
  EXPECT_FALSE(looping.complete);
  EXPECT_EQ(looping.failure, DownloadFailure::TooManyRedirects);
}

struct HopsCase {
  const char* name;
  int redirects;  // before the picture
  bool complete;
};

class RedirectLimitTest : public testing::TestWithParam<HopsCase> {};

TEST_P(RedirectLimitTest, FollowsAtMostTheLimit) {
  TestHttpServer server([](const RecordedRequest& request) {
    // Targets have the form "/hop-N"; substr(5) skips the five characters of "/hop-" to read N.
    // /hop-2 redirects to /hop-1, then to /hop-0, which serves the picture: two redirects.
    const int left = std::stoi(request.Target().substr(5));
    if (left == 0) {
      return Reply("HTTP/1.1 200 OK", "JPEG");
    }
    ScriptedReply reply = Reply("HTTP/1.1 302 Found", "moved");
    reply.headerLines = {"Location: /hop-" + std::to_string(left - 1)};
    return reply;
  });
  const DownloadResult result =
      DownloadWholeFile(server.Url("/hop-" + std::to_string(GetParam().redirects)));
  EXPECT_EQ(result.complete, GetParam().complete);
  EXPECT_EQ(result.failure,
            GetParam().complete ? DownloadFailure::None : DownloadFailure::TooManyRedirects);
  // A failed chain keeps no body, not even the "moved" text of its redirects.
  EXPECT_EQ(BodyText(result.body), GetParam().complete ? "JPEG" : "");
}

// Exactly kMaxRedirects redirects are followed; one more fails.
INSTANTIATE_TEST_SUITE_P(Cases, RedirectLimitTest,
                         testing::Values(HopsCase{"AtTheLimit", kMaxRedirects, true},
                                         HopsCase{"OneMore", kMaxRedirects + 1, false}),
                         CaseName());

// A download whose caller hands its places on: a redirect to a host with
// no place free is left pending, with the redirects before it, and the
// download goes on from there once its caller has a place at that host.
TEST(FileDownloadTest, ARedirectToAFullHostIsLeftPendingAndGoesOnFromThere) {
  TestHttpServer full([](const RecordedRequest&) { return Reply("HTTP/1.1 200 OK", "JPEG"); });
  TestHttpServer first([&](const RecordedRequest&) {
    ScriptedReply reply = Reply("HTTP/1.1 302 Found", "moved");
    reply.headerLines = {"Location: " + full.Url("/p.jpg")};
    return reply;
  });
  // Fills every place at full's host so that, when the redirect arrives, none is free there.
  HostPlaces& limit = DownloadPlaces();
  std::vector<HostPlace> taken;
  for (int i = 0; i < kDownloadsPerHost; ++i) {
    taken.push_back(limit.Acquire(full.Origin()));
  }
  std::string body;
  const BodySink sink = [&](std::span<const unsigned char> chunk) {
    body.append(chunk.begin(), chunk.end());
    return true;
  };
  std::vector<std::string> leftHosts;
  // Records the host of each place the download hands on, instead of holding it while it waits.
  const PlaceHandOff handOff = [&](DownloadPlace place) { leftHosts.push_back(place.Host()); };

  const std::string address = first.Url("/a.jpg");
  // Starts with 3 redirects already counted, as if it had been taken up after earlier redirects.
  const DownloadResult moved =
      DownloadWholeFile(address, WaitForDownloadPlace(address), sink, {}, handOff, 3);
  EXPECT_FALSE(moved.complete);
  ASSERT_TRUE(moved.pending);
  EXPECT_EQ(moved.pending->address, full.Url("/p.jpg"));
  EXPECT_EQ(moved.pending->host, full.Origin());
  // The 3 redirects passed in plus the one from first.
  EXPECT_EQ(moved.pending->redirects, 4);
  // The place at first's host is handed on once, and no place at full's host is taken, since the
  // wait is left pending rather than done.
  EXPECT_EQ(leftHosts, std::vector<std::string>{first.Origin()});
  EXPECT_TRUE(full.Requests().empty());
  // Nothing at first's host is left in use or waiting.
  EXPECT_EQ(limit.UseOf(first.Origin()), HostPlaces::Use{});

  // Dropping one taken place leaves a place free at full's host for the resumed download.
  taken.pop_back();
  // Passing the pending count on keeps the redirects made before the wait within the limit.
  const DownloadResult resumed =
      DownloadWholeFile(moved.pending->address, WaitForDownloadPlace(moved.pending->address), sink,
                        {}, handOff, moved.pending->redirects);
  EXPECT_TRUE(resumed.complete);
  EXPECT_FALSE(resumed.pending);
  EXPECT_EQ(body, "JPEG");
}

// Redirects followed before a download was taken up count towards the
// limit, so that endless redirects end however often they wait.
TEST(FileDownloadTest, ADownloadTakenUpAfterRedirectsFollowsOnlyTheRestOfTheLimit) {
  TestHttpServer server([](const RecordedRequest& request) {
    if (request.Target() == "/p.jpg") {
      return Reply("HTTP/1.1 200 OK", "JPEG");
    }
    ScriptedReply reply = Reply("HTTP/1.1 302 Found", "moved");
    reply.headerLines = {"Location: /p.jpg"};
    return reply;
  });
  const std::string address = server.Url("/moved.jpg");
  // With kMaxRedirects - 1 already counted, the one redirect here reaches the limit and is
  // allowed; with kMaxRedirects counted, it goes over and fails.
  for (const long before : {kMaxRedirects - 1, kMaxRedirects}) {
    const DownloadResult result = DownloadWholeFile(
        address, WaitForDownloadPlace(address), [](std::span<const unsigned char>) { return true; },
        {}, [](DownloadPlace) {}, before);
    EXPECT_EQ(result.complete, before < kMaxRedirects) << before;
  }
}

struct SizeCase {
  const char* name;
  std::uint64_t bytes;  // of a generated body; 0 for an endless one
  bool announced;
  bool complete;
  std::uint64_t size;  // that the sink took
};

class PictureSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(PictureSizeTest, NoPictureGrowsBeyondTheLimit) {
  TestHttpServer server([](const RecordedRequest&) {
    // Generated(0) sends without end; otherwise it sends the given number of bytes.
    ScriptedReply reply = Generated(GetParam().bytes);
    reply.announceLength = GetParam().announced;
    return reply;
  });
  std::uint64_t taken = 0;
  const DownloadResult result = DownloadWholeFile(server.Url("/p.jpg"), [&](auto chunk) {
    taken += chunk.size();
    return true;
  });
  EXPECT_EQ(result.complete, GetParam().complete);
  EXPECT_EQ(result.failure,
            GetParam().complete ? DownloadFailure::None : DownloadFailure::TooLarge);
  EXPECT_EQ(result.size, GetParam().size);
  EXPECT_EQ(taken, GetParam().size);
}

// An announced length beyond kMostPictureBytes fails before the sink takes a byte. A body with no
// length is cut off at exactly kMostPictureBytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureSizeTest,
    testing::Values(SizeCase{"AtTheLimit", kMostPictureBytes, true, true, kMostPictureBytes},
                    SizeCase{"AnnouncedBeyondEndsAtOnce", kMostPictureBytes + 1, true, false, 0},
                    SizeCase{"EndlessEndsAtTheLimit", 0, false, false, kMostPictureBytes}),
    CaseName());

TEST(FileDownloadTest, AddressesThatCannotBeFetched) {
  // The port of a server that has already stopped, so connecting to it is expected to be refused.
  int port = 0;
  {
    TestHttpServer closed([](const RecordedRequest&) { return Reply("HTTP/1.1 200 OK", ""); });
    port = closed.Port();
  }
  // Covers an empty address, one with no scheme, a scheme other than http, a blank in the host,
  // and a bare fragment, all rejected before any connection.
  const std::map<std::string, DownloadFailure> addresses = {
      {"", DownloadFailure::BadAddress},
      {"not an address", DownloadFailure::BadAddress},
      {"ftp://x.example/p", DownloadFailure::BadAddress},
      {"http://exa mple/p.jpg", DownloadFailure::BadAddress},
      {"#only", DownloadFailure::BadAddress},
      {"http://127.0.0.1:" + std::to_string(port) + "/p.jpg", DownloadFailure::Refused}};
  for (const auto& [address, failure] : addresses) {
    const DownloadResult result = DownloadWholeFile(address);
    EXPECT_TRUE(result.body.empty()) << address;
    EXPECT_FALSE(result.complete) << address;
    EXPECT_EQ(result.failure, failure) << address;
  }
}

TEST(FileDownloadTest, ACancelEndsTheWaitForAPlaceAndNothingIsSent) {
  TestHttpServer server([](const RecordedRequest&) { return Reply("HTTP/1.1 200 OK", "JPEG"); });
  HostPlaces& limit = DownloadPlaces();
  // Every place at the host is taken, and stays taken until the end.
  std::vector<HostPlace> taken;
  for (int i = 0; i < kDownloadsPerHost; ++i) {
    taken.push_back(limit.Acquire(server.Origin()));
  }
  std::stop_source cancel;
  // Runs on its own thread, so this thread can cancel while the download waits for a place.
  auto download = std::async(std::launch::async, [&] {
    return DownloadWholeFile(
        server.Url("/p.jpg"), [](std::span<const unsigned char>) { return true; },
        cancel.get_token());
  });
  // Cancels only once the download is known to be waiting at the host.
  ASSERT_TRUE(Eventually([&] { return limit.UseOf(server.Origin()).waiting == 1; }));
  cancel.request_stop();
  // Bounded, so a download that ignores the stop fails the test instead of hanging it.
  const bool ended = download.wait_for(1min) == std::future_status::ready;
  // Read before the places are freed, so it shows the state while the download was cancelled.
  const HostPlaces::Use use = limit.UseOf(server.Origin());
  // Freeing the places before the ASSERT lets a download that did not stop go on, since leaving
  // the test early would run the std::async future's destructor, which blocks until the task ends.
  taken.clear();
  ASSERT_TRUE(ended);
  const DownloadResult result = download.get();
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.failure, DownloadFailure::Stopped);
  EXPECT_TRUE(server.Requests().empty());
  // The test still holds every place, and the cancelled download no longer counts as waiting.
  EXPECT_EQ(use, (HostPlaces::Use{kDownloadsPerHost, 0}));
}

TEST(FileDownloadTest, ACancelEndsAHeldAnswerAndFreesItsPlace) {
  const ScopedHttpTimeouts heldAnswersStay(kHeldAnswersStay);
  std::promise<void> release;
  // The server sends four body bytes and then holds the rest until `released` is ready; a
  // shared_future lets the lambda be copied.
  TestHttpServer server([released = release.get_future().share()](const RecordedRequest&) {
    ScriptedReply reply = EndingEarly(BodyEnd::Hold, 4);
    reply.resume = released;
    return reply;
  });
  std::stop_source cancel;
  std::atomic<std::uint64_t> arrived = 0;
  auto download = std::async(std::launch::async, [&] {
    return DownloadWholeFile(
        server.Url("/p.jpg"),
        [&](std::span<const unsigned char> chunk) {
          arrived += chunk.size();
          return true;
        },
        cancel.get_token());
  });
  // Cancels only once the four bytes have reached the sink, so the stop comes during the body.
  ASSERT_TRUE(Eventually([&] { return arrived == 4; }));
  cancel.request_stop();
  // The host sends nothing more until the download has ended or not.
  const bool ended = download.wait_for(1min) == std::future_status::ready;
  // Released before the ASSERT so a download that did not stop can finish, and the future's
  // destructor cannot block for ever.
  release.set_value();
  ASSERT_TRUE(ended);
  const DownloadResult result = download.get();
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.failure, DownloadFailure::Stopped);
  // Stopping frees the download's place: nothing at the host stays in use or waiting.
  EXPECT_EQ(DownloadPlaces().UseOf(server.Origin()), HostPlaces::Use{});
}

TEST(FileDownloadTest, UsesTheProxyOfTheEnvironment) {
  TestHttpServer proxy(
      [](const RecordedRequest&) { return Reply("HTTP/1.1 200 OK", "via proxy"); });
  // Sets the proxy for the whole process, and removes both no_proxy spellings so no host bypasses
  // it.
  setenv("http_proxy", ("http://" + proxy.Origin()).c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  // pictures.example is never contacted; the request can reach only the proxy.
  const DownloadResult result = DownloadWholeFile("http://pictures.example/a.jpg");
  // Unset before the ASSERT below, so a failure cannot leave the proxy set for later tests.
  unsetenv("http_proxy");
  EXPECT_EQ(BodyText(result.body), "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1U);
  // Sent through a proxy, the request target is the whole absolute address.
  EXPECT_EQ(proxy.Requests()[0].Target(), "http://pictures.example/a.jpg");
}

// The test server's certificate is not in the default trust, so the download fails with
// Certificate before any body arrives.
TEST(FileDownloadTest, RefusesAnUntrustedCertificate) {
  TlsTestServer server;
  ASSERT_TRUE(server.Running());
  const DownloadResult result =
      DownloadWholeFile("https://127.0.0.1:" + std::to_string(server.Port()) + "/");
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.failure, DownloadFailure::Certificate);
  EXPECT_TRUE(result.body.empty());
}

// A picture from a server whose certificate no authority signed.
class PictureCertificateTest : public testing::TestWithParam<ServerTrustCase> {};

TEST_P(PictureCertificateTest, ArrivesWholeOnlyWhenItsCertificateIsTrustedOrChecksAreOff) {
  const std::string picture = "\xFF\xD8\xFF\xE0picture\r\nbytes";
  TlsTestServer server({{"pictures/a.jpg", picture}});
  ASSERT_TRUE(server.Running());
  // Sets the trust each case asks for, built around this server's certificate file, for the test's
  // scope.
  const ScopedHttpTrust trust(TrustFor(GetParam().trust, server.CertificateFile()));
  const DownloadResult result = DownloadWholeFile(server.Url("/pictures/a.jpg"));
  EXPECT_EQ(result.complete, GetParam().arrives);
  EXPECT_EQ(BodyText(result.body), GetParam().arrives ? picture : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureCertificateTest, testing::ValuesIn(kServerTrustCases),
                         CaseName());

TEST(FileDownloadTest, ABundleWithoutTheServersCertificateRefusesIt) {
  TlsTestServer other;
  TlsTestServer server(TlsTestServer::Files{{"a.jpg", "picture"}});
  ASSERT_TRUE(other.Running() && server.Running());
  // A bundle holding only the other server's certificate does not trust this server's.
  const ScopedHttpTrust trust(TrustFor(ServerTrust::Bundle, other.CertificateFile()));
  const DownloadResult result = DownloadWholeFile(server.Url("/a.jpg"));
  EXPECT_FALSE(result.complete);
  EXPECT_TRUE(result.body.empty());
}

}  // namespace
}  // namespace vexa
