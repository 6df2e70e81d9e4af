// When memory cannot hold a page, every step that the queries take with it
// ends as for a page that never came: with nothing, and without an exception.
#include <gtest/gtest.h>

#include <string>

#include "gallery/page_fetch.h"
#include "gallery/page_patterns.h"
#include "http/http_request.h"
#include "regex/regex_object.h"
#include "tests/support/album_pages.h"
#include "tests/support/case_name.h"
#include "tests/support/failing_allocations.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/test_http_server.h"
#include "text/page_conversion.h"

namespace vexa {
namespace {

using namespace testing_support;

constexpr std::size_t kPageSize = 4 * 1024 * 1024;
// Allocations that a page takes fail; the small ones of the steps around it
// succeed.
constexpr std::size_t kPageSized = 1024 * 1024;

// An album page of kPageSize bytes, all entries.
std::string EntriesPage() { return Repeated(EntryObject(1) + "\n", kPageSize); }

TEST(PageMemoryFailureTest, TheConversionGivesNoPage) {
  const std::string page = EntriesPage();
  ASSERT_EQ(Utf8ToAnsi(page), page);
  const LargeAllocationsFail fail(kPageSized);
  EXPECT_EQ(Utf8ToAnsi(page), "");
}

TEST(PageMemoryFailureTest, TheSearchFindsNothing) {
  const std::string page = EntriesPage();
  RegexObject entries;
  ASSERT_TRUE(entries.Search(EntryPattern, page, false, true));
  ASSERT_GT(entries.MatchCount(), 0);
  const LargeAllocationsFail fail(kPageSized);
  EXPECT_FALSE(entries.Search(EntryPattern, page, false, true));
  EXPECT_EQ(entries.MatchCount(), 0);
  EXPECT_EQ(entries.SubMatchText(1, 1), "");
}

// Serves EntriesPage(), in chunks or with its length announced.
class EntriesPageServer {
 public:
  explicit EntriesPageServer(bool chunked)
      : server_([this, chunked](const RecordedRequest&) {
          ScriptedReply reply = Reply("HTTP/1.1 200 OK", page_);
          reply.chunked = chunked;
          return reply;
        }) {}

  const std::string& Page() const { return page_; }
  std::string Url() const { return server_.Url("/works/1"); }

 private:
  const std::string page_ = EntriesPage();
  TestHttpServer server_;
};

struct BodyCase {
  const char* name;
  bool chunked;  // no announced length to reserve room for
};

class BodyFailureTest : public testing::TestWithParam<BodyCase> {};

// A body that could not be held whole is dropped, not handed on in part.
TEST_P(BodyFailureTest, GivesNoBody) {
  const EntriesPageServer site(GetParam().chunked);
  const std::string url = site.Url();
  ASSERT_EQ(BodyText(HttpRequest(url)), site.Page());
  ByteBuffer body;
  {
    const LargeAllocationsFail fail(kPageSized);
    body = HttpRequest(url);
  }
  EXPECT_TRUE(body.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BodyFailureTest,
                         testing::Values(BodyCase{"AnnouncedLength", false},
                                         BodyCase{"Chunks", true}),
                         CaseName());

// Not even the request can be made when every allocation fails.
TEST(PageMemoryFailureTest, TheFetchGivesNoPageWhicheverAllocationsFail) {
  const EntriesPageServer site(false);
  const std::string url = site.Url();
  ASSERT_EQ(FetchPage(url), site.Page());
  for (const std::size_t failing : {kPageSized, std::size_t{1}}) {
    Text page = "unchanged";
    {
      const LargeAllocationsFail fail(failing);
      page = FetchPage(url);
    }
    EXPECT_EQ(page, "") << "allocations of " << failing << " bytes and more failed";
  }
}

}  // namespace
}  // namespace vexa
