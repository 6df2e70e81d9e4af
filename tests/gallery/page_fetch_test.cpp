/*
 * Checks FetchPage's size limit against a local server. A page of exactly kPageSizeLimit bytes
 * arrives whole and converted, one byte more gives an empty page, and an endless body is given up
 * soon after the limit.
 */
#include "gallery/page_fetch.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/http_client_setup.h"
#include "tests/support/test_http_server.h"

namespace vexa {
namespace {

using namespace testing_support;

// A UTF-8 page of `size` bytes: one Chinese character ("图"), then ASCII.
std::string PageOfSize(std::size_t size) {
  std::string page = "\xE5\x9B\xBE";
  page.resize(size, 'a');
  return page;
}

TEST(PageFetchTest, APageOfTheSizeLimitArrivesWholeAndOneByteMoreNotAtAll) {
  TestHttpServer server([](const RecordedRequest& request) {
    const bool over = request.Target() == "/over";
    return Reply("HTTP/1.1 200 OK", PageOfSize(kPageSizeLimit + (over ? 1 : 0)));
  });
  // For a limit of L the page holds 3 + (L - 3) bytes; the character becomes two bytes, so L - 1
  // come back.
  const Text page = FetchPage(server.Url("/limit"));
  ASSERT_EQ(page.size(), kPageSizeLimit - 1);  // the character takes two bytes, not three
  EXPECT_EQ(page.substr(0, 3),
            "\xCD\xBC"
            "a");
  EXPECT_EQ(page.find_first_not_of('a', 2), Text::npos);
  EXPECT_EQ(FetchPage(server.Url("/over")), "");
}

TEST(PageFetchTest, AnEndlessPageIsNoPageAndItsReadingStops) {
  TestHttpServer server([](const RecordedRequest&) {
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", "");
    reply.generated = GeneratedBody{};
    return reply;
  });
  EXPECT_EQ(FetchPage(server.Url("/works/1")), "");
  // The server produced fewer than kPageSizeLimit + kGeneratedOvershoot bytes, so reading stopped
  // soon after passing the limit.
  EXPECT_LT(server.WaitForGeneratedReplies(1).at(0), kPageSizeLimit + kGeneratedOvershoot);
}

}  // namespace
}  // namespace vexa
