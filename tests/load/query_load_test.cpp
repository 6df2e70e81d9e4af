// Album queries against hostile pages and under load: every query ends,
// finds what the page holds, and a download of its rows writes nothing
// outside the download folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "download/download_all.h"
#include "gallery/album_query.h"
#include "tests/support/album_pages.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_window.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/scratch_directory.h"
#include "sample/site_pages.h"
#include "tests/support/test_http_server.h"
#include "text/page_conversion.h"
#include "worker/worker_thread.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using namespace testing_support;
using namespace sample;
namespace fs = std::filesystem;

// Builds `count` entries named FOLDER/p/1.jpg, FOLDER/p/2.jpg and so on, with the other two fields
// set to 100+i and 200+i; for example, Entries("m", 2) gives m/p/1.jpg with 101 and 201, and
// m/p/2.jpg with 102 and 202.
std::vector<AlbumEntry> Entries(const std::string& folder, int count) {
  std::vector<AlbumEntry> entries;
  for (int i = 1; i <= count; ++i) {
    entries.push_back({folder + "/p/" + std::to_string(i) + ".jpg", 100 + i, 200 + i});
  }
  return entries;
}

// Pictures at /pictures/..., pages at /works/NAME from `pages`.
class HostileSite {
 public:
  // pages_ is declared before server_, so it is built before the server can call the handler,
  // which reads it. After construction the handler only reads it, never writes it.
  explicit HostileSite(std::map<std::string, std::string> pages)
      : pages_(std::move(pages)), server_([this](const RecordedRequest& request) {
          const std::string target = request.Target();
          if (target.starts_with("/pictures/")) {
            // Every picture is the same 2000 bytes: these tests check where files land, not their
            // content.
            ScriptedReply reply = Reply("HTTP/1.1 200 OK", PictureBytes(1, 2000));
            reply.headerLines.push_back("Content-Type: image/jpeg");
            return reply;
          }
          const auto page = pages_.find(target);
          // A page that was not listed gets a 404 with an empty body.
          return page == pages_.end() ? Reply("HTTP/1.1 404 Not Found", "")
                                      : Reply("HTTP/1.1 200 OK", page->second);
        }) {}

  std::string Url(std::string_view path) const { return server_.Url(path); }

 private:
  std::map<std::string, std::string> pages_;
  TestHttpServer server_;
};

struct HostileCase {
  const char* name;
  std::string page;
  // How many rows the query must list, and the first row's title after AnsiToUtf8.
  std::size_t rows;
  std::string firstTitle;  // UTF-8
};

void PrintTo(const HostileCase& row, std::ostream* out) { *out << row.name; }

// One line: heading, entries and all, as minifiers write pages.
std::string OneLinePage(const std::string& heading, int entries) {
  // Turning every newline into a space puts the whole page on one line; the case still expects all
  // 3000 entries.
  std::string page = AlbumPage(heading, Entries("m", entries));
  std::replace(page.begin(), page.end(), '\n', ' ');
  return page;
}

// The same Chinese(200) goes into both the page and the expected title, so the title must come
// back whole, not shortened.
std::string Chinese(std::size_t characters) { return Repeated("山", characters * 3); }

class HostilePageTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostilePageTest, TheQueryEndsWithWhatThePageHoldsAndDownloadsStayInTheFolder) {
  const HostileCase& row = GetParam();
  HostileSite site({{"/works/1", row.page}});
  const auto window = std::make_shared<FakeWindow>();
  // The query runs on this thread, so its rows are read as soon as it returns.
  AlbumQueryWorker({window, site.Url("/pictures/")}, site.Url("/works/1"));
  const auto rows = window->Rows();
  ASSERT_EQ(rows.size(), row.rows);
  if (!rows.empty()) {
    EXPECT_EQ(AnsiToUtf8(rows[0][0]), row.firstTitle);
  }

  const ScratchDirectory scratch("vexa-hostile");
  const fs::path& root = scratch.Path();
  fs::create_directory(root / "program");
  window->ReplaceDownloadFolderName("d");
  DownloadAll({window, root / "program"});
  ASSERT_TRUE(WaitForWorkerThreads(30min));
  // The whole scratch root is scanned, one level above the program folder, so a title that led a
  // file out through ".." or an absolute path would be seen here.
  for (const fs::path& file : RegularFiles(root)) {
    EXPECT_EQ(file.parent_path(), root / "program" / "d") << file;
  }
  // Every row must end with a status text, whether its picture was saved or not.
  for (const auto& shown : window->Rows()) {
    EXPECT_FALSE(shown[4].empty()) << shown[0];
  }
}

// In NulBeforeTheEntries, the "s" suffix keeps the NUL byte inside the std::string, since a plain
// literal would end at it; that case expects no rows at all.
INSTANTIATE_TEST_SUITE_P(
    Pages, HostilePageTest,
    testing::Values(
        HostileCase{"HeadingWithoutEndOnAMegabyteLine",
                    "<h2 class=\"" + Repeated("a ", 1000000) + "\n" + AlbumPage("", Entries("h", 1)),
                    1, "1"},
        HostileCase{"InvalidUtf8AroundEntries",
                    "\xFF\xFE<h2 class=\"t\">x \xC3\xE5\x9B\xBE</h2>\n\x80\x80" +
                        AlbumPage("", Entries("u", 3)) + "\xED\xA0\x80",
                    3, "?图1"},
        HostileCase{"NulBeforeTheEntries", "<h2 class=\"t\">x y</h2>\n\0"s +
                                               AlbumPage("", Entries("n", 3)),
                    0, ""},
        HostileCase{"TenMegabytePage",
                    AlbumPage("album 大", Entries("big", 2000)) + Repeated("<p>filler</p>\n", 10000000),
                    2000, "大1"},
        HostileCase{"MinifiedOneLinePage", OneLinePage("My Album", 3000), 3000, "Album1"},
        HostileCase{"ParentSegmentsInTitle", AlbumPage("t ..\\..\\x", Entries("a", 2)), 2,
                    "..\\..\\x1"},
        HostileCase{"AbsoluteTitle", AlbumPage("t /etc/x", Entries("a", 2)), 2, "/etc/x1"},
        HostileCase{"DeviceNameTitle", AlbumPage("t CON", Entries("a", 2)), 2, "CON1"},
        HostileCase{"QuestionMarkTitle", AlbumPage("t a?b", Entries("a", 2)), 2, "a?b1"},
        HostileCase{"TrailingDotTitle", AlbumPage("t x.", Entries("a", 2)), 2, "x.1"},
        HostileCase{"TwoHundredChineseCharacters", AlbumPage("t " + Chinese(200), Entries("a", 2)),
                    2, Chinese(200) + "1"}),
    CaseName());

// Serves album /works/qN with `entries` entries titled "qN-" and any picture.
TestHttpServer AlbumsAndPictures(int entries) {
  // entries is captured by value, so the handler keeps working after this function returns the
  // server. A heading of "album q3-" gives rows titled q3-1, q3-2 and so on, taking the last word
  // of the heading and adding the entry number.
  return TestHttpServer([entries](const RecordedRequest& request) {
    const std::string target = request.Target();
    if (target.starts_with("/works/")) {
      const std::string name = target.substr(7);
      return Reply("HTTP/1.1 200 OK", AlbumPage("album " + name + "-", Entries(name, entries)));
    }
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", PictureBytes(2, 4000));
    reply.headerLines.push_back("Content-Type: image/jpeg");
    return reply;
  });
}

TEST(QueryLoadTest, TwentyLargeQueriesDuringAThousandDownloadsEachListEveryRow) {
  constexpr int kQueries = 20;
  constexpr int kEntries = 10000;
  const TestHttpServer site = AlbumsAndPictures(kEntries);
  // The downloads keep rows of their own, which the queries' clears cannot
  // take away, so that all of them run alongside the queries.
  const auto downloads = std::make_shared<FakeWindow>();
  std::vector<PictureRow> rows;
  // Downloads are listed in a window of their own, so that the queries' clears cannot remove their
  // rows.
  for (int i = 1; i <= 1000; ++i) {
    rows.push_back({"r" + std::to_string(i), site.Url("/pictures/" + std::to_string(i)), "1", "1"});
  }
  downloads->AppendPictures(std::move(rows));
  const ScratchDirectory program("vexa-busy");
  downloads->ReplaceDownloadFolderName("d");
  // Each query lists into a window of its own: a query in the same window
  // would end the listing of the one before it.
  std::vector<std::shared_ptr<FakeWindow>> queries;
  for (int q = 1; q <= kQueries; ++q) {
    queries.push_back(std::make_shared<FakeWindow>());
  }

  // The downloads start first so that all of the queries run while the downloads are going on.
  DownloadAll({downloads, program.Path()});
  for (int q = 1; q <= kQueries; ++q) {
    // The picture base is never fetched here: only the download window's rows are downloaded.
    const GalleryContext context{queries[q - 1], "http://img.test/"};
    ASSERT_TRUE(StartUrlWorker(AlbumThreadEntry, context, site.Url("/works/q" + std::to_string(q))));
  }
  ASSERT_TRUE(WaitForWorkerThreads(30min));

  for (int q = 1; q <= kQueries; ++q) {
    // Each query window holds all 10000 rows, with none lost to the load.
    EXPECT_EQ(queries[q - 1]->Rows().size(), static_cast<std::size_t>(kEntries)) << q;
  }
  for (const auto& row : downloads->Rows()) {
    EXPECT_EQ(row[4], PictureSaved) << row[0];
  }
}

TEST(QueryLoadTest, FiftyQueriesAndADownloadOfAllAtOnceEndCleanly) {
  const TestHttpServer site = AlbumsAndPictures(40);
  const auto window = std::make_shared<FakeWindow>();
  const ScratchDirectory scratch("vexa-fifty");
  const fs::path& program = scratch.Path();
  window->ReplaceDownloadFolderName("d");
  const GalleryContext context{window, site.Url("/pictures/")};
  // Lists q0 on this thread first, so the window already holds rows when the fifty threads start.
  AlbumQueryWorker(context, site.Url("/works/q0"));

  for (int q = 1; q <= 50; ++q) {
    ASSERT_TRUE(StartUrlWorker(AlbumThreadEntry, context, site.Url("/works/q" + std::to_string(q))));
  }
  DownloadAll({window, program});
  ASSERT_TRUE(WaitForWorkerThreads(30min));

  // Every query ended the listing of the one before, so the rows left are
  // those of one album, all of them.
  const std::vector<FakeWindow::Row> rows = window->Rows();
  ASSERT_EQ(rows.size(), 40U);
  // The album name is the title up to its '-': for example, "q7-12" gives "q7", and every row must
  // share it.
  const Text album = rows.front()[0].substr(0, rows.front()[0].find('-'));
  for (const FakeWindow::Row& row : rows) {
    EXPECT_EQ(row[0].substr(0, row[0].find('-')), album);
  }
  // Each file must lie directly in the download folder and end in .jpg, whichever album's rows
  // were there when the download read them.
  for (const fs::path& file : RegularFiles(program)) {
    EXPECT_EQ(file.parent_path(), program / "d");
    EXPECT_EQ(file.extension(), ".jpg");
  }
}

}  // namespace
}  // namespace vexa
