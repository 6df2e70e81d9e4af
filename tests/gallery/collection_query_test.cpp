#include "gallery/collection_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gallery/album_query.h"
#include "gallery/status_texts.h"
#include "http/connections/host_places.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_window.h"
#include "tests/support/held_collection_site.h"
#include "tests/support/process_counts.h"
#include "tests/support/http_client_setup.h"
#include "sample/site_pages.h"
#include "tests/support/test_http_server.h"
#include "text/page_conversion.h"
#include "worker/worker_thread.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;
using namespace sample;

// A site with one user page at /users/1 and albums at /works/N, answered at
// once.
class Site {
 public:
  explicit Site(std::string userPage)
      : userPage_(std::move(userPage)), server_([this](const RecordedRequest& request) {
          return Answer(request);
        }) {}

  std::string Url(std::string_view path) const { return server_.Url(path); }
  // The request targets of the album pages asked for.
  std::multiset<std::string> AlbumTargets() const {
    std::multiset<std::string> targets;
    for (const RecordedRequest& request : server_.Requests()) {
      if (request.Target() != "/users/1") {
        targets.insert(request.Target());
      }
    }
    return targets;
  }
  std::vector<RecordedRequest> Requests() const { return server_.Requests(); }

  // Replaces the page's placeholder host with this server's origin.
  std::string Here(std::string page) const {
    for (std::size_t at = page.find("HOST"); at != std::string::npos; at = page.find("HOST", at)) {
      page.replace(at, 4, server_.Origin());
    }
    return page;
  }

 private:
  ScriptedReply Answer(const RecordedRequest& request) {
    if (request.Target() == "/users/1") {
      return Reply("HTTP/1.1 200 OK", Here(userPage_));
    }
    const std::string name = request.Target().substr(request.Target().rfind('/') + 1);
    return Reply("HTTP/1.1 200 OK",
                 AlbumPage("album " + name, {{name + "/p/1.jpg", 1, 1}, {name + "/p/2.jpg", 2, 2}}));
  }

  std::string userPage_;
  TestHttpServer server_;
};

struct CollectionRun {
  const std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();

  // Runs the collection query on `site`'s user page and waits for every
  // worker to end.
  void Run(Site& site) {
    window->SetAddress(AddressBox::UserPage, site.Url("/users/1"));
    window->ReplaceDownloadFolderName("\xCD\xBC\xBC\xAF");
    window->SetStatusText(PictureRows::kFirstListing, StatusPart::QueryState, "before");
    ASSERT_TRUE(StartCollectionWorker({window, "http://img.test/"}));
    ASSERT_TRUE(WaitForWorkerThreads(10min));
  }

  std::multiset<std::string> Titles() {
    std::multiset<std::string> titles;
    for (const auto& row : window->Rows()) {
      titles.insert(AnsiToUtf8(row[0]));
    }
    return titles;
  }
};

TEST(CollectionQueryTest, ThreeWorkLinksListThreeAlbumsInTheAuthorsFolder) {
  Site site(UserPage("山野 摄影", {"http://HOST/works/7", "http://HOST/works/8",
                                        "http://HOST/works/9"}));
  CollectionRun run;
  run.Run(site);
  EXPECT_EQ(AnsiToUtf8(run.window->DownloadFolderName()), "山野 摄影");
  EXPECT_EQ(site.AlbumTargets(),
            (std::multiset<std::string>{"/works/7", "/works/8", "/works/9"}));
  EXPECT_EQ(run.Titles(), (std::multiset<std::string>{"71", "72", "81", "82", "91", "92"}));
  // The collection cleared the list once; its album queries only append.
  EXPECT_EQ(CountEntries(run.window->Log(), "clear"), 1);
  EXPECT_EQ(run.window->Status(StatusPart::ResultCount), ResultCountText(6));
}

TEST(CollectionQueryTest, TwoAnchorsOnOneLineMakeOneAddressOfBoth) {
  const std::string line = "<a href=\"http://HOST/works/1\" class=\"w\">one</a> "
                           "<a href=\"http://HOST/works/2\" class=\"w\">two</a>";
  Site site("<span class=\"author_name\">a</span>\n" + line + "\n");
  CollectionRun run;
  run.Run(site);
  const std::vector<std::string> log = run.window->Log();
  EXPECT_EQ(CountEntries(log, "clear"), 1);
  EXPECT_EQ(CountEntries(log, "status 0"), 2);  // the test's own and one album query's
  const std::multiset<std::string> targets = site.AlbumTargets();
  ASSERT_EQ(targets.size(), 1U);
  // The one address runs from the first href to the second anchor's quote.
  EXPECT_EQ(*targets.begin(), "/works/1\"");
  bool sawBoth = false;
  for (const RecordedRequest& request : site.Requests()) {
    sawBoth = sawBoth || request.head.find("/works/2 HTTP/1.1") != std::string::npos;
  }
  EXPECT_TRUE(sawBoth);
}

TEST(CollectionQueryTest, APageWithoutAuthorEmptiesTheFolderNameAndStillQueries) {
  Site site(UserPage("", {"http://HOST/works/3"}));
  CollectionRun run;
  run.Run(site);
  EXPECT_EQ(run.window->DownloadFolderName(), "");
  EXPECT_EQ(run.Titles(), (std::multiset<std::string>{"31", "32"}));
}

TEST(CollectionQueryTest, APageWithoutLinksClearsTheListAndLeavesTheStatus) {
  Site site(UserPage("someone", {}));
  CollectionRun run;
  run.window->AppendPictures({{"old", "old", "1", "1"}});
  run.Run(site);
  EXPECT_TRUE(run.window->Rows().empty());
  EXPECT_EQ(run.window->Status(StatusPart::QueryState), "before");
  EXPECT_EQ(run.window->DownloadFolderName(), "someone");
  EXPECT_TRUE(site.AlbumTargets().empty());
}

TEST(CollectionQueryTest, AFailedFetchEmptiesTheFolderNameAndStartsNothing) {
  const std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  window->SetAddress(AddressBox::UserPage, "http://127.0.0.1:1/users/1");
  window->ReplaceDownloadFolderName("x");
  CollectionQueryWorker({window, "http://img.test/"});
  ASSERT_TRUE(WaitForWorkerThreads(10min));
  EXPECT_EQ(window->Log(), (std::vector<std::string>{"folder", "clear", "folder"}));
  EXPECT_EQ(window->DownloadFolderName(), "");
}

// A query that clears the list while a collection's albums still list.
struct LaterQuery {
  const char* name;
  bool collection;  // the later query lists a user page rather than an album
  bool sameHost;    // the later album is on the collection's host
};

class ALaterQueryTest : public testing::TestWithParam<LaterQuery> {};

// The collection's first album queries are at the host, the others wait for
// their places, when a later query clears the list: the fetches under way
// end without their host sending anything more, the waiting ones never
// fetch, every place at the host goes free, a later album on the same host
// is fetched at once, and the list and its count are the later query's
// alone.
TEST_P(ALaterQueryTest, EndsTheCollectionsListingAndItsPageFetches) {
  constexpr int kHeldAlbums = kMostLiveCollectionAlbums + 3;
  const ScopedHttpTimeouts heldAnswersStay(kHeldAnswersStay);
  HeldCollectionSite earlier(kHeldAlbums, 5);
  LaterSite later;
  const auto window = std::make_shared<FakeWindow>();
  const GalleryContext context{window, "http://img.test/"};
  window->SetAddress(AddressBox::UserPage, earlier.Url("/users/1"));
  ASSERT_TRUE(StartCollectionWorker(context));
  // Every album query that holds a place has passed its start: fetching, or
  // waiting for one of the host's connections.
  ASSERT_TRUE(Eventually([&] {
    const HostPlaces::Use use = RequestPlaces().UseOf(earlier.Origin());
    return use.running + use.waiting == kMostLiveCollectionAlbums;
  }));

  if (GetParam().collection) {
    window->SetAddress(AddressBox::UserPage, later.Url("/users/2"));
    ASSERT_TRUE(StartCollectionWorker(context));
  } else {
    const std::string album =
        GetParam().sameHost ? earlier.Url("/works/new") : later.Url("/works/new");
    ASSERT_TRUE(StartUrlWorker(AlbumThreadEntry, context, album));
  }
  // Listed, and every place at the earlier host free, while the held pages
  // are still held.
  const bool listed = Eventually([&] {
    return window->Status(StatusPart::ResultCount) == ResultCountText(LaterSite::kPictures);
  });
  const bool placesFreed = listed && Eventually([&] {
    return RequestPlaces().UseOf(earlier.Origin()) == HostPlaces::Use{};
  });
  earlier.Release();
  ASSERT_TRUE(WaitForWorkerThreads(10min));
  EXPECT_TRUE(listed);
  EXPECT_TRUE(placesFreed);

  std::vector<std::string> titles;
  for (const auto& row : window->Rows()) {
    titles.push_back(AnsiToUtf8(row[0]));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"new1", "new2", "new3"}));
  EXPECT_EQ(window->Status(StatusPart::QueryState), AlbumQueryNormal);
  EXPECT_EQ(window->Status(StatusPart::ResultCount), ResultCountText(LaterSite::kPictures));
  EXPECT_LE(earlier.AlbumRequests(), std::size_t{kRequestsPerHost});
  const std::vector<std::string> log = window->Log();
  EXPECT_EQ(CountEntries(log, "dropped append 5"), 0);
  EXPECT_EQ(CountEntries(log, "dropped status 1"), kMostLiveCollectionAlbums);
}

// A user page that arrives after a later query cleared the list names no
// folder: the later listing's pictures must not go to its author's.
TEST(CollectionQueryTest, AUserPageThatComesAfterALaterQueryLeavesTheFolderAlone) {
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  TestHttpServer slow([&](const RecordedRequest&) {
    ScriptedReply reply =
        Reply("HTTP/1.1 200 OK", UserPage("late", {"http://127.0.0.1:1/works/1"}));
    reply.end = BodyEnd::Hold;
    reply.sentBytes = 1;
    reply.resume = released;
    return reply;
  });
  LaterSite later;
  const auto window = std::make_shared<FakeWindow>();
  const GalleryContext context{window, "http://img.test/"};
  window->ReplaceDownloadFolderName("before");
  window->SetAddress(AddressBox::UserPage, slow.Url("/users/1"));
  ASSERT_TRUE(StartCollectionWorker(context));
  ASSERT_TRUE(Eventually([&] { return slow.Requests().size() == 1; }));
  ASSERT_TRUE(StartUrlWorker(AlbumThreadEntry, context, later.Url("/works/new")));
  ASSERT_TRUE(Eventually([&] { return later.Requests() > 0; }));
  release.set_value();
  ASSERT_TRUE(WaitForWorkerThreads(10min));
  EXPECT_EQ(window->DownloadFolderName(), "before");
  EXPECT_EQ(window->Rows().size(), std::size_t{LaterSite::kPictures});
}

INSTANTIATE_TEST_SUITE_P(Cases, ALaterQueryTest,
                         testing::Values(LaterQuery{"Album", false, false},
                                         LaterQuery{"Collection", true, false},
                                         LaterQuery{"AlbumOnTheSameHost", false, true}),
                         CaseName());

}  // namespace
}  // namespace vexa
