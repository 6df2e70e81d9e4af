// The download command under load and against servers that misbehave, as a
// user meets it: what the rows say and what is on disk. The program runs
// under the soft limit on open files that desktops usually set.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "download/download_all.h"
#include "http/connections/host_places.h"
#include "http/connections/kept_connections.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_window.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/process_counts.h"
#include "tests/support/scratch_directory.h"
#include "sample/site_pages.h"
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

// The soft limit on open files of a usual desktop session, which the test
// sets before any thread starts. A program that raises it does so at its
// own start, so the workers must keep within it.
constexpr rlim_t kDesktopOpenFiles = 1024;

// Rows of the large list: more than the open-file limit, so that a
// descriptor held per row rather than per transfer runs out.
constexpr int kLargeListRows = 3000;

// Downloads to one host that run at once.
constexpr int kHostPlaces = 4;

// Serves picture N at /p/N.jpg.
ScriptedReply NumberedPicture(const RecordedRequest& request, std::size_t size) {
  const std::string target = request.Target();
  ScriptedReply reply =
      Reply("HTTP/1.1 200 OK", PictureBytes(std::atoi(target.c_str() + 3), size));
  reply.headerLines.push_back("Content-Type: image/jpeg");
  return reply;
}

// Pictures whose answers, up to number `heldUpTo`, send their first bytes
// and hold the rest until Release.
class HeldPictures {
 public:
  explicit HeldPictures(int heldUpTo, std::size_t size = 3000)
      : released_(release_.get_future().share()),
        server_([this, heldUpTo, size](const RecordedRequest& request) {
          ScriptedReply reply = NumberedPicture(request, size);
          if (std::atoi(request.Target().c_str() + 3) <= heldUpTo) {
            reply.end = BodyEnd::Hold;
            reply.sentBytes = 100;
            reply.resume = released_;
          }
          return reply;
        }) {}
  // Lets held answers go before the server waits for them.
  ~HeldPictures() { Release(); }

  TestHttpServer& Server() { return server_; }
  // Whether the host's places are all taken by held answers, after a wait.
  bool HostBusy() {
    return Eventually([&] { return server_.Requests().size() == std::size_t{kHostPlaces}; });
  }
  void Release() {
    if (!releaseSent_) {
      releaseSent_ = true;
      release_.set_value();
    }
  }

 private:
  std::promise<void> release_;
  const std::shared_future<void> released_;
  bool releaseSent_ = false;
  TestHttpServer server_;
};

class DownloadLoadTest : public testing::Test {
 protected:
  DownloadLoadTest() { window_->ReplaceDownloadFolderName("d"); }

  void DownloadEverything() {
    DownloadAll({window_, program_});
    ASSERT_TRUE(WaitForWorkerThreads(30min));
  }

  std::vector<fs::path> Files() const { return RegularFiles(program_); }

  // Rows "t" for pictures first to first + count - 1 of `site`.
  void AppendRows(const TestHttpServer& site, int first, int count) {
    std::vector<PictureRow> rows;
    for (int i = first; i < first + count; ++i) {
      rows.push_back({"t", site.Url("/p/" + std::to_string(i) + ".jpg"), "1", "1"});
    }
    window_->AppendPictures(std::move(rows));
  }

  const ScratchDirectory scratch_{"vexa-load"};
  const fs::path& program_ = scratch_.Path();
  const std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
};

TEST_F(DownloadLoadTest, AListLargerThanTheOpenFileLimitIsAllSavedWhole) {
  constexpr int kRows = kLargeListRows;
  constexpr std::size_t kSize = 20 * 1024;
  // Kept connections close a second after their last use, so that the
  // counts below can come back to where they were.
  const ScopedHttpTimeouts shortKeep(HttpTimeouts{.keptIdle = std::chrono::seconds(1)});
  int threadsWithAServer = 0;
  // Pictures 1 to 4 warm the client up. Their server goes with its
  // connections and threads before the counts are taken, so that none of
  // them is counted as the client's.
  {
    HeldPictures warmUp(kHostPlaces, kSize);
    threadsWithAServer = ThreadCount();
    AppendRows(warmUp.Server(), 1, kHostPlaces);
    DownloadAll({window_, program_});
    ASSERT_TRUE(warmUp.HostBusy());
    warmUp.Release();
    ASSERT_TRUE(WaitForWorkerThreads(30min));
  }
  window_->ClearPictures();
  fs::remove_all(program_ / "d");

  const TestHttpServer site(
      [](const RecordedRequest& request) { return NumberedPicture(request, kSize); });
  AppendRows(site, kHostPlaces + 1, kRows);
  window_->SetNumberFileNames(true);
  // A worker stops counting a moment before its thread ends: the warm-up's
  // threads are gone once the threads are those there were with its server,
  // and its connections once none is kept.
  ASSERT_TRUE(Eventually([&] {
    return ThreadCount() == threadsWithAServer && ProcessKeptConnections().Kept() == 0;
  })) << ThreadCount() << " threads";
  const int threadsBefore = ThreadCount();
  const long descriptorsBefore = DescriptorCount();

  DownloadEverything();
  for (const auto& row : window_->Rows()) {
    ASSERT_EQ(row[4], kSaved) << row[1];
  }
  const std::vector<fs::path> files = Files();
  ASSERT_EQ(files.size(), static_cast<std::size_t>(kRows));
  for (int i = 1; i <= kRows; ++i) {
    ASSERT_EQ(ReadFile(program_ / "d" / (std::to_string(i) + ".jpg")),
              PictureBytes(kHostPlaces + i, kSize))
        << i;
  }
  // The host's connections served the whole list.
  EXPECT_LE(site.AcceptedConnections(), kDownloadsPerHost);
  // Every worker thread has ended, not just stopped counting, and every
  // file and connection is closed, the kept ones once they have idled.
  EXPECT_TRUE(Eventually([&] {
    return ThreadCount() == threadsBefore && DescriptorCount() == descriptorsBefore;
  })) << ThreadCount() << " threads of " << threadsBefore << ", " << DescriptorCount()
       << " descriptors of " << descriptorsBefore;
}

TEST_F(DownloadLoadTest, NoMoreDownloadWorkersLiveAtOnceThanTheirHostsPlaces) {
  constexpr int kRows = 3 * kHostPlaces;
  HeldPictures site(kRows);
  AppendRows(site.Server(), 1, kRows);
  window_->SetNumberFileNames(true);
  const int threadsBefore = ThreadCount();

  DownloadAll({window_, program_});
  // The host's places are taken, one thread serves each of their
  // connections, and the starting thread waits for a place.
  const int bound = threadsBefore + kHostPlaces + kHostPlaces + 1;
  ASSERT_TRUE(site.HostBusy());
  ASSERT_TRUE(Eventually([&] { return ThreadCount() >= bound; })) << ThreadCount() << " threads";
  EXPECT_EQ(ThreadCount(), bound);
  site.Release();
  ASSERT_TRUE(WaitForWorkerThreads(30min));
  for (const auto& row : window_->Rows()) {
    ASSERT_EQ(row[4], kSaved) << row[1];
  }
  EXPECT_EQ(Files().size(), static_cast<std::size_t>(kRows));
}

// Every picture of `redirecting` sends its row on to the same path at
// `to`.
ScriptedReply RedirectTo(const TestHttpServer& to, const RecordedRequest& request) {
  ScriptedReply reply = Reply("HTTP/1.1 302 Found", "");
  reply.headerLines.push_back("Location: " + to.Url(request.Target()));
  return reply;
}

TEST_F(DownloadLoadTest, RowsWaitingAtTheHostARedirectNamedHoldNoThread) {
  // Every row is sent on to a host whose answers are held: four hold its
  // places, and the others wait there, having left their first host's.
  constexpr int kRows = kMostLiveDownloads + 20;
  // The held answers stay under way for as long as the test waits.
  const ScopedHttpTimeouts patient(HttpTimeouts{.stall = std::chrono::seconds(3600),
                                                .slowWindow = std::chrono::seconds(3600)});
  HeldPictures slow(kRows);
  const TestHttpServer first(
      [&](const RecordedRequest& request) { return RedirectTo(slow.Server(), request); });
  AppendRows(first, 1, kRows);
  window_->SetNumberFileNames(true);
  const int threadsBefore = ThreadCount();

  DownloadAll({window_, program_});
  ASSERT_TRUE(slow.HostBusy());
  // Every row has asked its first host, more rows than workers may live.
  ASSERT_TRUE(Eventually([&] {
    return first.Requests().size() == static_cast<std::size_t>(kRows);
  })) << first.Requests().size();
  // Only the held host's workers live, beside a thread of each server for
  // every connection and the starter that waits for a place.
  const int bound = threadsBefore + kHostPlaces + 2 * kHostPlaces + 1;
  EXPECT_TRUE(Eventually([&] { return ThreadCount() <= bound; })) << ThreadCount() << " threads";
  EXPECT_EQ(slow.Server().Requests().size(), std::size_t{kHostPlaces});
  slow.Release();
  ASSERT_TRUE(WaitForWorkerThreads(30min));
  EXPECT_EQ(first.Requests().size(), static_cast<std::size_t>(kRows));
  EXPECT_EQ(slow.Server().Requests().size(), static_cast<std::size_t>(kRows));
  for (const auto& row : window_->Rows()) {
    ASSERT_EQ(row[4], kSaved) << row[1];
  }
  EXPECT_EQ(Files().size(), static_cast<std::size_t>(kRows));
}

// How the first rows of a list come to a host that holds their answers
// after their first bytes, while the rows after them are answered at once.
struct SlowHostCase {
  const char* name;
  int slowRows;
  bool redirected;  // sent on by the picture host, else listed at the slow host
};

class SlowHostTest : public DownloadLoadTest, public testing::WithParamInterface<SlowHostCase> {};

TEST_P(SlowHostTest, HoldsBackNoRowOfAnotherHost) {
  const SlowHostCase& slowCase = GetParam();
  const int slowRows = slowCase.slowRows;
  // The held answers stay under way for longer than the test waits for the
  // fast rows.
  const ScopedHttpTimeouts patient(HttpTimeouts{.stall = std::chrono::seconds(3600),
                                                .slowWindow = std::chrono::seconds(3600)});
  constexpr int kFastRows = 8;
  HeldPictures slow(slowRows);
  const TestHttpServer pictures([&](const RecordedRequest& request) {
    return std::atoi(request.Target().c_str() + 3) <= slowRows ? RedirectTo(slow.Server(), request)
                                                                : NumberedPicture(request, 5000);
  });
  AppendRows(slowCase.redirected ? pictures : slow.Server(), 1, slowRows);
  AppendRows(pictures, slowRows + 1, kFastRows);
  window_->SetNumberFileNames(true);

  DownloadAll({window_, program_});
  ASSERT_TRUE(slow.HostBusy());
  const auto fastRowsSaved = [&] {
    const auto rows = window_->Rows();
    return std::all_of(rows.begin() + slowRows, rows.end(),
                       [](const auto& row) { return row[4] == kSaved; });
  };
  ASSERT_TRUE(Eventually(fastRowsSaved));
  // The slow rows are still on their way, or waiting for a place there.
  for (int i = 0; i < slowRows; ++i) {
    EXPECT_EQ(window_->Rows()[static_cast<std::size_t>(i)][4], "") << i;
  }
  slow.Release();
  ASSERT_TRUE(WaitForWorkerThreads(30min));
  EXPECT_EQ(Files().size(), static_cast<std::size_t>(slowRows + kFastRows));
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowHostTest,
                         testing::Values(SlowHostCase{"RedirectedThere", kHostPlaces, true},
                                         // More than workers may live at once.
                                         SlowHostCase{"ManyRedirectedThere", kMostLiveDownloads + 6,
                                                      true},
                                         SlowHostCase{"ListedThere", kHostPlaces + 3, false}),
                         CaseName());

TEST_F(DownloadLoadTest, RowsClearedBeforeTheirWorkersStartAreNeverFetched) {
  constexpr int kRows = kHostPlaces + 10;
  HeldPictures site(kRows);
  AppendRows(site.Server(), 1, kRows);
  DownloadAll({window_, program_});
  ASSERT_TRUE(site.HostBusy());
  // A new query clears the list while the later rows' workers wait to
  // start.
  window_->ClearPictures();
  site.Release();
  ASSERT_TRUE(WaitForWorkerThreads(30min));
  // Only the answers already under way at the clear were asked for.
  EXPECT_EQ(site.Server().Requests().size(), std::size_t{kHostPlaces});
  EXPECT_TRUE(Files().empty());
}

TEST_F(DownloadLoadTest, AServerThatStallsMidBodyFailsTheRowOnceTheStallTimesOut) {
  const ScopedHttpTimeouts shortStall({std::chrono::seconds(60), std::chrono::seconds(1)});
  TestHttpServer site([](const RecordedRequest&) {
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", std::string(100000, 'j'));
    reply.end = BodyEnd::Stall;
    reply.sentBytes = 30000;
    return reply;
  });
  window_->AppendPictures({{"t", site.Url("/p/1.jpg"), "1", "1"}});
  DownloadEverything();
  EXPECT_EQ(window_->Rows()[0][4], kNotSaved);
  EXPECT_TRUE(Files().empty());
}

TEST_F(DownloadLoadTest, ATwentyMebibytePictureIsSavedWhole) {
  constexpr std::size_t kSize = 20 * 1024 * 1024;
  TestHttpServer site([](const RecordedRequest& request) { return NumberedPicture(request, kSize); });
  window_->AppendPictures({{"big", site.Url("/p/7.jpg"), "1", "1"}});
  DownloadEverything();
  EXPECT_EQ(window_->Rows()[0][4], kSaved);
  EXPECT_EQ(ReadFile(program_ / "d" / "big.jpg"), PictureBytes(7, kSize));
}

}  // namespace
}  // namespace vexa

int main(int argc, char** argv) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = std::min(vexa::kDesktopOpenFiles, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
