/*
 * Runs AlbumQueryWorker against local HTTP and TLS servers serving pages built by AlbumPage. It
 * checks the rows left in a fake window (numbered title, picture address, width, height, an empty
 * last cell) and the two status texts, query state and result count. Window text is in the
 * program's code page and is turned into UTF-8 before comparing. Missing pages, bad addresses,
 * untrusted certificates and oversized, endless or broken-off bodies must list nothing, with the
 * switched state and a count of zero. Tests with two queries on one window check that the later
 * query's rows and counts alone remain.
 */
#include "gallery/album_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gallery/page_fetch.h"
#include "gallery/status_texts.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_window.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/process_counts.h"
#include "sample/site_pages.h"
#include "tests/support/test_http_server.h"
#include "tests/support/tls_test_server.h"
#include "text/page_conversion.h"
#include "worker/worker_thread.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;
using namespace sample;

constexpr std::string_view kPictureBase = "http://img.test/";

// A row of the fake window in UTF-8, to compare with readable expectations.
std::vector<std::string> Utf8Row(const FakeWindow::Row& row) {
  // Cells come from the window in the program's code page. Converting each one lets the tests
  // compare against UTF-8 literals.
  std::vector<std::string> cells;
  for (const Text& cell : row) {
    cells.push_back(AnsiToUtf8(cell));
  }
  return cells;
}

// Serves fixed pages by path; anything else is not found.
class PageServer {
 public:
  // Pages are looked up by the exact request target, so any other target, including one with a
  // query string, gets the 404 page. `pages_` is declared before `server_`, so the map exists
  // before the handler can run and outlives the server.
  explicit PageServer(std::map<std::string, std::string> pages)
      : pages_(std::move(pages)), server_([this](const RecordedRequest& request) {
          const auto page = pages_.find(request.Target());
          return page == pages_.end() ? Reply("HTTP/1.1 404 Not Found", "<html>missing</html>")
                                      : Reply("HTTP/1.1 200 OK", page->second);
        }) {}

  std::string Url(std::string_view path) const { return server_.Url(path); }
  std::size_t RequestCount() const { return server_.Requests().size(); }

 private:
  std::map<std::string, std::string> pages_;
  TestHttpServer server_;
};

// What one query left in a fresh window, converted to UTF-8.
struct QueryResult {
  std::vector<std::vector<std::string>> rows;
  std::string queryState;
  std::string resultCount;
};

// Each call uses a new window and reads it right after the worker call returns, so the result
// holds only this query's rows and statuses.
QueryResult RunAlbumQuery(const std::string& address) {
  const std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  AlbumQueryWorker({window, Text(kPictureBase)}, address);
  QueryResult result;
  for (const FakeWindow::Row& row : window->Rows()) {
    result.rows.push_back(Utf8Row(row));
  }
  result.queryState = AnsiToUtf8(window->Status(StatusPart::QueryState));
  result.resultCount = AnsiToUtf8(window->Status(StatusPart::ResultCount));
  return result;
}

// The two query-state texts expected in UTF-8. The last test ties them to the program's own
// AlbumQueryNormal and AlbumQuerySwitched.
const std::string kNormal = "相册正常查询";
const std::string kSwitched = "相册查询失败，自动切换查询方式";

TEST(AlbumQueryTest, OneEntryGivesOneRowWithTitleAddressAndSizes) {
  // The title "作品 秋日山居" yields rows named "秋日山居1": the text after the space, followed by the
  // entry's number counted from 1.
  PageServer site({{"/works/1", AlbumPage("作品 秋日山居", {{"2019/11/1/x.jpg", 1080, 720}})}});
  const QueryResult result = RunAlbumQuery(site.Url("/works/1"));
  ASSERT_EQ(result.rows.size(), 1U);
  EXPECT_EQ(result.rows[0], (std::vector<std::string>{"秋日山居1", "http://img.test/2019/11/1/x.jpg",
                                                      "1080", "720", ""}));
  EXPECT_EQ(result.queryState, kNormal);
  EXPECT_EQ(result.resultCount, "查询结果：共找到1张图片");
}

TEST(AlbumQueryTest, EntriesKeepTheirPageOrderAndNumbers) {
  // The entries are not in path order. The rows must follow the page, with 3.jpg first and
  // numbered 1, and the widths and heights from each entry.
  PageServer site({{"/works/2", AlbumPage("My Album", {{"a/b/3.jpg", 30, 31},
                                                       {"a/b/1.jpg", 10, 11},
                                                       {"a/b/2.jpg", 20, 21}})}});
  const QueryResult result = RunAlbumQuery(site.Url("/works/2"));
  ASSERT_EQ(result.rows.size(), 3U);
  EXPECT_EQ(result.rows[0][0], "Album1");
  EXPECT_EQ(result.rows[0][1], "http://img.test/a/b/3.jpg");
  EXPECT_EQ(result.rows[1][0], "Album2");
  EXPECT_EQ(result.rows[1][2], "10");
  EXPECT_EQ(result.rows[2][0], "Album3");
  EXPECT_EQ(result.rows[2][3], "21");
  EXPECT_EQ(result.resultCount, "查询结果：共找到3张图片");
}

TEST(AlbumQueryTest, EntriesWithTextMembersComeFromTheFallbackWithTheirHeight) {
  // With text members the entries come from the fallback pattern, which must still read each
  // height: 600, then 480.
  PageServer site({{"/works/3", AlbumPage("t 图", {{"p/q/r.jpg", 800, 600}, {"p/q/s.jpg", 640, 480}},
                                          /*withTextMembers=*/true)}});
  const QueryResult result = RunAlbumQuery(site.Url("/works/3"));
  ASSERT_EQ(result.rows.size(), 2U);
  EXPECT_EQ(result.rows[0], (std::vector<std::string>{"图1", "http://img.test/p/q/r.jpg", "800",
                                                      "600", ""}));
  EXPECT_EQ(result.rows[1][3], "480");
  // The first part still tells that the first pattern found nothing.
  EXPECT_EQ(result.queryState, kSwitched);
  EXPECT_EQ(result.resultCount, "查询结果：共找到2张图片");
}

TEST(AlbumQueryTest, APageWithoutTitleGivesBareNumbers) {
  // An empty title leaves only the entry numbers, "1" and "2".
  PageServer site({{"/works/4", AlbumPage("", {{"a/b/c.jpg", 1, 2}, {"a/b/d.jpg", 3, 4}})}});
  const QueryResult result = RunAlbumQuery(site.Url("/works/4"));
  ASSERT_EQ(result.rows.size(), 2U);
  EXPECT_EQ(result.rows[0][0], "1");
  EXPECT_EQ(result.rows[1][0], "2");
}

TEST(AlbumQueryTest, AFailedFetchListsNothingAndSaysSo) {
  PageServer site({});
  // The addresses are a 404 page, an empty address, a closed port and text that is no address.
  // Each must give an empty list, the switched state and zero pictures.
  const std::vector<std::string> addresses = {site.Url("/works/404"), "", "http://127.0.0.1:1/x",
                                              "not an address at all"};
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    const QueryResult result = RunAlbumQuery(address);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(result.queryState, kSwitched);
    EXPECT_EQ(result.resultCount, "查询结果：共找到0张图片");
  }
}

// An album page from a server whose certificate no authority signed.
class AlbumCertificateTest : public testing::TestWithParam<ServerTrustCase> {};

TEST_P(AlbumCertificateTest, ListsOnlyWhenTheCertificateIsTrustedOrChecksAreOff) {
  TlsTestServer site(
      TlsTestServer::Files{{"works/7", AlbumPage("作品 远山", {{"a/b/c.jpg", 1080, 720}})}});
  ASSERT_TRUE(site.Running());
  // The trust setting chosen by the case holds while the query runs. `arrives` says whether the
  // page should then be listed with the normal state.
  const ScopedHttpTrust trust(TrustFor(GetParam().trust, site.CertificateFile()));
  const QueryResult result = RunAlbumQuery(site.Url("/works/7"));
  if (GetParam().arrives) {
    EXPECT_EQ(result.rows, (std::vector<std::vector<std::string>>{
                               {"远山1", "http://img.test/a/b/c.jpg", "1080", "720", ""}}));
    EXPECT_EQ(result.queryState, kNormal);
  } else {
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(result.queryState, kSwitched);
    EXPECT_EQ(result.resultCount, "查询结果：共找到0张图片");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AlbumCertificateTest, testing::ValuesIn(kServerTrustCases),
                         CaseName());

// A page past the size limit is no page, whatever entries it holds, and so
// is one that never ends.
TEST(AlbumQueryTest, APageOverTheSizeLimitListsNothingAndSaysSo) {
  const std::string page = AlbumPage("作品 长卷", {{"2019/11/1/x.jpg", 1080, 720}});
  // One handler serves both paths. "/long" pads the full page with newlines to one byte over
  // kPageSizeLimit, so its entries are intact but the body is too big. Every other path gets a
  // GeneratedBody, the page that never ends.
  TestHttpServer server([&](const RecordedRequest& request) {
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", page);
    if (request.Target() == "/long") {
      reply.body.resize(kPageSizeLimit + 1, '\n');
    } else {
      reply.generated = GeneratedBody{};
    }
    return reply;
  });
  for (const char* path : {"/long", "/endless"}) {
    SCOPED_TRACE(path);
    const QueryResult result = RunAlbumQuery(server.Url(path));
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(result.queryState, kSwitched);
    EXPECT_EQ(result.resultCount, "查询结果：共找到0张图片");
  }
}

// Names one way the server cuts a body short. The name labels the case.
struct BrokenOffCase {
  const char* name;
  BodyEnd end;
};

class BrokenOffPageTest : public testing::TestWithParam<BrokenOffCase> {};

// The first half of a page is no page: listing its entries would pass them
// off as the whole album.
TEST_P(BrokenOffPageTest, ListsNothingAndSaysSo) {
  // Short timeouts keep the Stalled case from waiting long for bytes that never come.
  const ScopedHttpTimeouts quick({2s, 1s});
  const std::string page = AlbumPage("作品 断页", NumberedEntries("a/b", 200));
  TestHttpServer server([&](const RecordedRequest&) {
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", page);
    reply.end = GetParam().end;
    // Only half of the 200-entry page is sent, so the received part holds whole entries that still
    // must not be listed.
    reply.sentBytes = page.size() / 2;
    return reply;
  });
  const QueryResult result = RunAlbumQuery(server.Url("/works/7"));
  EXPECT_TRUE(result.rows.empty());
  EXPECT_EQ(result.queryState, kSwitched);
  EXPECT_EQ(result.resultCount, "查询结果：共找到0张图片");
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenOffPageTest,
                         testing::Values(BrokenOffCase{"Reset", BodyEnd::Reset},
                                         BrokenOffCase{"ClosedBeforeItsLength", BodyEnd::Close},
                                         BrokenOffCase{"Stalled", BodyEnd::Stall}),
                         CaseName());

TEST(AlbumQueryTest, APageThatTheClosingConnectionEndsIsWhole) {
  const std::string page = AlbumPage("作品 长页", NumberedEntries("a/b", 200));
  TestHttpServer server([&](const RecordedRequest&) {
    // An HTTP/1.0 reply with no length, ended by closing the connection, is a complete page: all
    // 200 entries must be listed normally.
    ScriptedReply reply = Reply("HTTP/1.0 200 OK", page);
    reply.announceLength = false;
    reply.close = true;
    return reply;
  });
  const QueryResult result = RunAlbumQuery(server.Url("/works/8"));
  EXPECT_EQ(result.rows.size(), 200U);
  EXPECT_EQ(result.queryState, kNormal);
  EXPECT_EQ(result.resultCount, "查询结果：共找到200张图片");
}

TEST(AlbumQueryTest, StatusPartsFrameTheRowsAndTheListIsClearedFirst) {
  std::vector<AlbumEntry> entries;
  for (int i = 0; i < 4500; ++i) {
    entries.push_back({"x/y/" + std::to_string(i) + ".jpg", i, i + 1});
  }
  PageServer site({{"/works/5", AlbumPage("big album", entries)}});
  const std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  // The stale row is logged as "append 1" before the query. The clear must come before the first
  // status text, and 4500 rows arrive as 2000, 2000 and 500.
  window->AppendPictures({{"old", "old", "1", "1"}});
  AlbumQueryWorker({window, Text(kPictureBase)}, site.Url("/works/5"));
  // The rows come in a few batches, between the two status texts.
  EXPECT_EQ(window->Log(),
            (std::vector<std::string>{"append 1", "clear", "status 0", "append 2000", "append 2000",
                                      "append 500", "status 1"}));
  const auto rows = window->Rows();
  ASSERT_EQ(rows.size(), 4500U);
  // Entry numbers count from 1 while the paths count from 0, so the last row is "album4500" with
  // 4499.jpg.
  EXPECT_EQ(rows[4499][0], "album4500");
  EXPECT_EQ(rows[4499][1], "http://img.test/x/y/4499.jpg");
}

// The earlier query has cleared the list and waits for its page when the
// later one clears it again and lists its album: the clear ends the earlier
// page's fetch, which then adds no row and changes neither status text.
TEST(AlbumQueryTest, OfTwoQueriesOneAfterTheOtherOnlyTheLaterListsAndCounts) {
  // The promise holds the earlier page after its first byte until the later query has finished
  // listing.
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  TestHttpServer site([&](const RecordedRequest& request) {
    if (request.Target() != "/works/a") {
      return Reply("HTTP/1.1 200 OK", AlbumPage("t B", {{"b/b/1.jpg", 1, 1}, {"b/b/2.jpg", 2, 2}}));
    }
    // Read by the second pattern, so that its first status text differs.
    ScriptedReply reply = Reply(
        "HTTP/1.1 200 OK",
        AlbumPage("t A", {{"a/a/1.jpg", 1, 1}, {"a/a/2.jpg", 2, 2}, {"a/a/3.jpg", 3, 3}}, true));
    reply.end = BodyEnd::Hold;
    reply.sentBytes = 1;
    reply.resume = released;
    return reply;
  });
  const std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  const GalleryContext context{window, Text(kPictureBase)};
  // The earlier query runs on a worker thread, so the later one can start while the earlier fetch
  // is held.
  ASSERT_TRUE(StartUrlWorker(AlbumThreadEntry, context, site.Url("/works/a")));
  // The earlier query asks for its page once it has cleared the list.
  ASSERT_TRUE(Eventually([&] { return site.Requests().size() == 1; }));
  // Runs in place: it clears the list again and lists album B before the held page is released.
  AlbumQueryWorker(context, site.Url("/works/b"));
  release.set_value();
  ASSERT_TRUE(WaitForWorkerThreads(10min));

  std::vector<std::string> titles;
  for (const auto& row : window->Rows()) {
    titles.push_back(row[0]);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"B1", "B2"}));
  EXPECT_EQ(AnsiToUtf8(window->Status(StatusPart::QueryState)), kNormal);
  EXPECT_EQ(AnsiToUtf8(window->Status(StatusPart::ResultCount)), "查询结果：共找到2张图片");
  const std::vector<std::string> log = window->Log();
  // The log records window calls that were refused. The earlier query must never try to append its
  // three rows, and each of its two status texts is refused exactly once.
  EXPECT_EQ(CountEntries(log, "dropped append 3"), 0);
  for (const char* dropped : {"dropped status 0", "dropped status 1"}) {
    EXPECT_EQ(CountEntries(log, dropped), 1) << dropped;
  }
}

TEST(AlbumQueryTest, ALaterQueryClearsTheRowsOfAnEarlierOne) {
  PageServer site({{"/works/a", AlbumPage("t A", {{"a/a/1.jpg", 1, 1}})},
                   {"/works/b", AlbumPage("t B", {{"b/b/1.jpg", 1, 1}, {"b/b/2.jpg", 2, 2}})}});
  const std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  const GalleryContext context{window, Text(kPictureBase)};
  // Run one after the other on one window: the second query's two rows must replace the first's
  // single row, and the count must say 2.
  AlbumQueryWorker(context, site.Url("/works/a"));
  AlbumQueryWorker(context, site.Url("/works/b"));
  const auto rows = window->Rows();
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0][0], "B1");
  EXPECT_EQ(AnsiToUtf8(window->Status(StatusPart::ResultCount)), "查询结果：共找到2张图片");
}

TEST(AlbumQueryTest, StatusTextsAreTheProgramsOwnWords) {
  // The program's own status constants must read, in UTF-8, as the texts the other tests expect,
  // and so must the count text for 12.
  EXPECT_EQ(AnsiToUtf8(AlbumQueryNormal), kNormal);
  EXPECT_EQ(AnsiToUtf8(AlbumQuerySwitched), kSwitched);
  EXPECT_EQ(AnsiToUtf8(ResultCountText(12)), "查询结果：共找到12张图片");
}

}  // namespace
}  // namespace vexa
