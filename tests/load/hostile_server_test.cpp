// Servers that answer with endless, huge, trickling, stalled, broken or
// flooding answers, each in a list among well-behaved ones: the program runs
// on, the other rows end with their true status, the download folder holds
// nothing but whole pictures, and each bound holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "download/download_all.h"
#include "gallery/collection_query.h"
#include "gallery/page_fetch.h"
#include "gallery/status_texts.h"
#include "http/cookies/cookie_store.h"
#include "http/http_client.h"
#include "sample/site_pages.h"
#include "tests/support/case_name.h"
#include "tests/support/compressed_body.h"
#include "tests/support/fake_window.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/process_counts.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_http_server.h"
#include "text/page_conversion.h"
#include "worker/worker_thread.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;
using namespace sample;
namespace fs = std::filesystem;

const Text kSaved(PictureSaved);
const Text kNotSaved(PictureNotSaved);

// Well-behaved pictures listed with each hostile one.
constexpr int kGoodPictures = 6;
constexpr std::size_t kPictureSize = 20 * 1024;

// A page far over the queries' limit, and the pictures of the cookie flood.
constexpr std::uint64_t kHugePageBytes = 100 * 1024 * 1024;
constexpr int kFloodPictures = 200;
constexpr int kCookiesPerPicture = 50;

ScriptedReply Picture(int number) {
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", PictureBytes(number, kPictureSize));
  reply.headerLines.push_back("Content-Type: image/jpeg");
  return reply;
}

// A picture whose answer also sets 50 cookies never set before.
ScriptedReply FloodingPicture(int number) {
  ScriptedReply reply = Picture(number);
  for (int i = 0; i < kCookiesPerPicture; ++i) {
    reply.headerLines.push_back("Set-Cookie: p" + std::to_string(number) + "c" +
                                std::to_string(i) + "=v; Path=/");
  }
  return reply;
}

ScriptedReply GeneratedPicture(GeneratedBody body) {
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", "");
  reply.headerLines.push_back("Content-Type: image/jpeg");
  reply.generated = body;
  return reply;
}

ScriptedReply CutShort(BodyEnd end) {
  ScriptedReply reply = Picture(99);
  reply.end = end;
  reply.sentBytes = 1000;
  return reply;
}

// A picture in zstd of a few dozen KB that decodes to the size limit in
// zeros; made once, before the first answer that sends it.
ScriptedReply DecompressionBomb() {
  static const std::string bomb = ZstdZeros(kMostPictureBytes);
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", bomb);
  reply.headerLines = {"Content-Type: image/jpeg", "Content-Encoding: zstd"};
  return reply;
}

ScriptedReply RedirectToItself() {
  ScriptedReply reply = Reply("HTTP/1.1 302 Found", "");
  reply.headerLines.push_back("Location: /hostile/1.jpg");
  return reply;
}

struct HostileCase {
  const char* name;
  // The answer to every picture below /hostile/, numbered from 1.
  ScriptedReply (*answer)(int number);
  int hostileRows;
  // Whether those rows end saved: a flood of cookies is no reason to fail.
  bool hostileSaved;
  // What the server hands over of each answer that it makes as it sends it:
  // none of them goes past the size limit, and an endless one ends only
  // there (not at a full disk, say).
  enum class Made { No, Trickle, Endless } made;
};

void PrintTo(const HostileCase& row, std::ostream* out) { *out << row.name; }

// Good pictures at /good/N.jpg, the case's answers at /hostile/N.jpg.
class HostileSite {
 public:
  explicit HostileSite(const HostileCase& hostile)
      : hostile_(hostile), server_([this](const RecordedRequest& request) {
          const std::string target = request.Target();
          const int number = std::atoi(target.c_str() + target.rfind('/') + 1);
          return target.starts_with("/good/") ? Picture(number) : hostile_.answer(number);
        }) {}

  std::string Url(std::string_view path) const { return server_.Url(path); }
  TestHttpServer& Server() { return server_; }

 private:
  const HostileCase hostile_;
  TestHttpServer server_;
};

class HostileServerTest : public testing::TestWithParam<HostileCase> {
 protected:
  HostileServerTest() { window_->ReplaceDownloadFolderName("d"); }

  void DownloadEverything() {
    DownloadAll({window_, program_.Path()});
    ASSERT_TRUE(WaitForWorkerThreads(30min));
  }

  // Every file in the download folder is a whole good picture, and every
  // good picture is there.
  void ExpectOnlyTheGoodPictures() {
    std::map<std::string, std::string> files;
    for (const fs::path& file : RegularFiles(program_.Path())) {
      files[fs::relative(file, program_.Path()).string()] = ReadFile(file);
    }
    std::map<std::string, std::string> expected;
    for (int i = 1; i <= kGoodPictures; ++i) {
      expected["d/good" + std::to_string(i) + ".jpg"] = PictureBytes(i, kPictureSize);
    }
    if (GetParam().hostileSaved) {
      for (int i = 1; i <= GetParam().hostileRows; ++i) {
        expected["d/hostile" + std::to_string(i) + ".jpg"] = PictureBytes(i, kPictureSize);
      }
    }
    EXPECT_TRUE(files == expected) << files.size() << " files, " << expected.size() << " expected";
  }

  // Short enough to keep the suite quick, long enough that the good rows'
  // server threads, however starved, always keep up.
  const ScopedHttpTimeouts shortWaits_{{60s, 5s, 5s}};
  const ScratchDirectory program_{"vexa-hostile"};
  const std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
};

TEST_P(HostileServerTest, CostsOnlyItsOwnRows) {
  const HostileCase& hostile = GetParam();
  // An answer made once is made now, not while a row waits for it.
  hostile.answer(1);
  HostileSite site(hostile);
  std::vector<PictureRow> rows;
  for (int i = 1; i <= std::max(kGoodPictures, hostile.hostileRows); ++i) {
    if (i <= hostile.hostileRows) {
      rows.push_back({"hostile" + std::to_string(i),
                      site.Url("/hostile/" + std::to_string(i) + ".jpg"), "1", "1"});
    }
    if (i <= kGoodPictures) {
      rows.push_back({"good" + std::to_string(i), site.Url("/good/" + std::to_string(i) + ".jpg"),
                      "1", "1"});
    }
  }
  window_->AppendPictures(std::move(rows));

  DownloadEverything();
  for (const PictureRows::Cells& row : window_->Rows()) {
    const bool hostileRow = row[0].starts_with("hostile");
    EXPECT_EQ(row[4], hostileRow && !hostile.hostileSaved ? kNotSaved : kSaved) << row[0];
  }
  ExpectOnlyTheGoodPictures();
  if (hostile.made != HostileCase::Made::No) {
    for (const std::uint64_t sent : site.Server().WaitForGeneratedReplies(
             static_cast<std::size_t>(hostile.hostileRows))) {
      EXPECT_LT(sent, kMostPictureBytes + kGeneratedOvershoot);
      EXPECT_TRUE(hostile.made != HostileCase::Made::Endless || sent >= kMostPictureBytes) << sent;
    }
  }

  // The program runs on: a new list downloads as ever.
  window_->ClearPictures();
  window_->AppendPictures({{"after", site.Url("/good/1.jpg"), "1", "1"}});
  DownloadEverything();
  EXPECT_EQ(window_->Rows().at(0)[4], kSaved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileServerTest,
    testing::Values(
        HostileCase{"EndlessPicture", [](int) { return GeneratedPicture({}); }, 1, false,
                    HostileCase::Made::Endless},
        HostileCase{"TricklingPicture",
                    [](int) { return GeneratedPicture({.bytes = 0, .bytesPerSecond = 10}); }, 2,
                    false, HostileCase::Made::Trickle},
        HostileCase{"StalledPicture", [](int) { return CutShort(BodyEnd::Stall); }, 2, false,
                    HostileCase::Made::No},
        HostileCase{"ResetPicture", [](int) { return CutShort(BodyEnd::Reset); }, 2, false,
                    HostileCase::Made::No},
        HostileCase{"RedirectLoop", [](int) { return RedirectToItself(); }, 1, false,
                    HostileCase::Made::No},
        HostileCase{"DecompressionBomb", [](int) { return DecompressionBomb(); }, 2, false,
                    HostileCase::Made::No},
        HostileCase{"CookieFlood", FloodingPicture, kFloodPictures, true,
                    HostileCase::Made::No}),
    CaseName());

// The bound behind the flood's rows: a host that floods cookies is sent no
// more than a domain may keep.
TEST(HostileServerBoundsTest, AFloodOfCookiesSendsAtMostADomainsShare) {
  TestHttpServer server([](const RecordedRequest& request) {
    const std::string target = request.Target();
    return FloodingPicture(std::atoi(target.c_str() + 1));
  });
  auto window = std::make_shared<FakeWindow>();
  const ScratchDirectory program("vexa-hostile");
  window->ReplaceDownloadFolderName("");
  for (int i = 1; i <= kFloodPictures; ++i) {
    window->AppendPictures(
        {{"p" + std::to_string(i), server.Url("/" + std::to_string(i) + ".jpg"), "1", "1"}});
  }
  DownloadAll({window, program.Path()});
  ASSERT_TRUE(WaitForWorkerThreads(30min));
  std::size_t mostSent = 0;
  for (const RecordedRequest& request : server.Requests()) {
    const std::string line = request.HeaderLine("Cookie");
    mostSent = std::max(mostSent, static_cast<std::size_t>(std::count(line.begin(), line.end(), '=')));
  }
  EXPECT_EQ(mostSent, kMostCookiesPerDomain);
}

// Album pages that never end or that are far too long, in a collection with
// good albums: the good albums are listed whole, the others list nothing,
// and their reading stops soon after the page limit.
TEST(HostileServerPagesTest, EndlessAndHugePagesCostOnlyTheirOwnAlbums) {
  TestHttpServer server([&server](const RecordedRequest& request) {
    const std::string target = request.Target();
    if (target == "/users/1") {
      std::vector<std::string> links;
      for (const char* album : {"good1", "endless", "huge", "good2"}) {
        links.push_back(server.Url(std::string("/works/") + album));
      }
      return Reply("HTTP/1.1 200 OK", UserPage("someone", links));
    }
    if (target.starts_with("/works/good")) {
      return Reply("HTTP/1.1 200 OK",
                   AlbumPage("an " + target.substr(7), NumberedEntries(target.substr(7), 3)));
    }
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", "");
    reply.generated = GeneratedBody{.bytes = target == "/works/huge" ? kHugePageBytes : 0};
    return reply;
  });
  auto window = std::make_shared<FakeWindow>();
  window->SetAddress(AddressBox::UserPage, server.Url("/users/1"));
  ASSERT_TRUE(StartCollectionWorker({window, "http://img.test/"}));
  ASSERT_TRUE(WaitForWorkerThreads(30min));

  std::set<std::string> titles;
  for (const PictureRows::Cells& row : window->Rows()) {
    titles.insert(AnsiToUtf8(row[0]));
  }
  EXPECT_EQ(titles, (std::set<std::string>{"good11", "good12", "good13", "good21", "good22",
                                           "good23"}));
  for (const std::uint64_t sent : server.WaitForGeneratedReplies(2)) {
    EXPECT_LT(sent, kPageSizeLimit + kGeneratedOvershoot);
  }
}

// A user page that links a great many albums, whose pages come slowly: no
// more album queries are alive at a time than their bound, and every album
// is listed in the end.
TEST(HostileServerPagesTest, AUserPageOfManyLinksRunsBoundedAlbumQueries) {
  constexpr int kLinks = 10 * kMostLiveCollectionAlbums;
  constexpr int kPagePlaces = 2;  // page requests a host answers at once
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  TestHttpServer server([&](const RecordedRequest& request) {
    const std::string target = request.Target();
    if (target == "/users/1") {
      std::vector<std::string> links;
      for (int i = 1; i <= kLinks; ++i) {
        links.push_back(server.Url("/works/" + std::to_string(i)));
      }
      ScriptedReply reply = Reply("HTTP/1.1 200 OK", UserPage("someone", links));
      reply.close = true;
      return reply;
    }
    ScriptedReply reply = Reply(
        "HTTP/1.1 200 OK", AlbumPage("an a" + target.substr(7), NumberedEntries(target.substr(7), 1)));
    reply.end = BodyEnd::Hold;
    reply.sentBytes = 10;
    reply.resume = released;
    return reply;
  });
  auto window = std::make_shared<FakeWindow>();
  window->SetAddress(AddressBox::UserPage, server.Url("/users/1"));
  const int threadsBefore = ThreadCount();
  ASSERT_TRUE(StartCollectionWorker({window, "http://img.test/"}));
  // The collection's thread waits to start the next query; one server
  // thread answers each page being held.
  const int bound = threadsBefore + 1 + kMostLiveCollectionAlbums + kPagePlaces;
  ASSERT_TRUE(Eventually([&] {
    return server.Requests().size() == std::size_t{1 + kPagePlaces} && ThreadCount() == bound;
  })) << ThreadCount() << " threads";
  release.set_value();
  ASSERT_TRUE(WaitForWorkerThreads(30min));
  EXPECT_EQ(window->Rows().size(), std::size_t{kLinks});
}

}  // namespace
}  // namespace vexa
