// Downloads that fail in a way that may pass, tried again as a run asks:
// the window tries nothing again, vexa-cli as many times as --retry says.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/download_all.h"
#include "download/retry_policy.h"
#include "sample/site_pages.h"
#include "tests/download/row_reports.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_window.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_http_server.h"
#include "text/page_conversion.h"
#include "worker/worker_thread.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;
namespace fs = std::filesystem;

const std::string kSaved = "下载成功";
const std::string kNotSaved = "下载失败";

// A second of the waits between tries lasts this long here, so that a
// Retry-After at its bound waits 60 ms.
constexpr std::chrono::microseconds kShortSecond = 1ms;

ScriptedReply Picture(int number) {
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", sample::PictureBytes(number, 3000));
  reply.headerLines.push_back("Content-Type: image/jpeg");
  return reply;
}

ScriptedReply Status(const std::string& line, const std::string& retryAfter = "") {
  ScriptedReply reply = Reply("HTTP/1.1 " + line, "busy");
  if (!retryAfter.empty()) {
    reply.headerLines.push_back("Retry-After: " + retryAfter);
  }
  return reply;
}

ScriptedReply Broken(BodyEnd end, std::size_t sentBytes) {
  ScriptedReply reply = Picture(1);
  reply.end = end;
  reply.sentBytes = sentBytes;
  return reply;
}

// A picture host whose every picture fails its first tries as the test
// scripts them, then arrives; it counts the requests of each path and
// notes when each arrived.
class FlakyHost {
 public:
  explicit FlakyHost(std::vector<ScriptedReply> firstAnswers)
      : firstAnswers_(std::move(firstAnswers)),
        server_([this](const RecordedRequest& request) { return Answer(request); }) {}

  std::string Url(const std::string& path) const { return server_.Url(path); }
  int Requests(const std::string& path) {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(arrivals_[path].size());
  }
  std::vector<std::chrono::steady_clock::time_point> Arrivals(const std::string& path) {
    const std::lock_guard lock(mutex_);
    return arrivals_[path];
  }

 private:
  ScriptedReply Answer(const RecordedRequest& request) {
    const std::lock_guard lock(mutex_);
    auto& arrivals = arrivals_[request.Target()];
    arrivals.push_back(std::chrono::steady_clock::now());
    const std::size_t tried = arrivals.size() - 1;
    return tried < firstAnswers_.size() ? firstAnswers_[tried] : Picture(1);
  }

  const std::vector<ScriptedReply> firstAnswers_;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> arrivals_;
  TestHttpServer server_;
};

class DownloadRetryTest : public testing::Test {
 protected:
  DownloadRetryTest() {
    fs::create_directory(program_);
    window_->ReplaceDownloadFolderName("pictures");
    SetRetrySecond(kShortSecond);
  }
  ~DownloadRetryTest() override { SetRetrySecond(1s); }

  // Downloads every row with `retries`, and gives the rows' reports in row
  // order.
  std::vector<RowReport> Download(int retries) {
    return DownloadReporting({window_, program_, {}, retries});
  }
  std::vector<std::string> Statuses() {
    std::vector<std::string> statuses;
    for (const auto& row : window_->Rows()) {
      statuses.push_back(AnsiToUtf8(row[4]));
    }
    return statuses;
  }

  const ScratchDirectory root_{"vexa-retry"};
  const fs::path program_ = root_.Path() / "program";
  const std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
};

struct RetryCase {
  const char* name;
  std::vector<ScriptedReply> firstAnswers;
  int retries;
  bool saved;
  std::string reason;  // of the last try
  int tries;
};

void PrintTo(const RetryCase& row, std::ostream* out) { *out << row.name; }

class RetryCaseTest : public DownloadRetryTest, public testing::WithParamInterface<RetryCase> {};

TEST_P(RetryCaseTest, TriesAgainOnlyWhatMayPassAndAtMostAsOftenAsAsked) {
  FlakyHost host(GetParam().firstAnswers);
  window_->AppendPictures({{"t", host.Url("/p.jpg"), "1", "1"}});
  const std::vector<RowReport> reports = Download(GetParam().retries);
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_EQ(Statuses(), std::vector<std::string>{GetParam().saved ? kSaved : kNotSaved});
  EXPECT_EQ(reports[0].reason, GetParam().reason);
  EXPECT_EQ(reports[0].tries, GetParam().tries);
  EXPECT_EQ(host.Requests("/p.jpg"), GetParam().tries);
  EXPECT_EQ(fs::exists(program_ / "pictures" / "t.jpg"), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetryCaseTest,
    testing::Values(
        RetryCase{"WindowTriesNothingAgain", {Status("503 Service Unavailable")}, 0, false,
                  "http 503", 1},
        RetryCase{"EveryTransientKindThenThePicture",
                  {Broken(BodyEnd::Reset, 0), Broken(BodyEnd::Close, 100),
                   Status("408 Request Timeout"), Status("500 Internal Server Error"),
                   Status("502 Bad Gateway"), Status("504 Gateway Timeout"),
                   Status("429 Too Many Requests", "0"), Status("503 Service Unavailable")},
                  8, true, "", 9},
        RetryCase{"NoMoreTriesThanAsked",
                  {Broken(BodyEnd::Reset, 100), Broken(BodyEnd::Close, 100)},
                  1, false, "cut short", 2},
        RetryCase{"NotFoundIsNotTriedAgain", {Status("404 Not Found")}, 3, false, "http 404", 1},
        RetryCase{"APageIsNotTriedAgain",
                  {Reply("HTTP/1.1 200 OK", "<html>log in</html>")},
                  3, false, "not a picture", 1},
        RetryCase{"RetryAfterAtTheBound",
                  {Status("429 Too Many Requests", std::to_string(kMostRetryAfter.count()))},
                  1, true, "", 2},
        RetryCase{"RetryAfterOverTheBoundFailsAtOnce",
                  {Status("503 Service Unavailable", std::to_string(kMostRetryAfter.count() + 1))},
                  3, false, "http 503", 1}),
    CaseName());

// After a 503 with a Retry-After, no other row of the host starts before
// that time has passed; a row of another host is not held.
TEST_F(DownloadRetryTest, AnOverloadedHostHoldsBackItsOtherRows) {
  constexpr int kHoldSeconds = 50;  // 50 ms here
  FlakyHost busy({Status("503 Service Unavailable", std::to_string(kHoldSeconds))});
  FlakyHost other({});
  // Four places per host: the first row's answer comes back before a fifth
  // row of its host can start.
  std::vector<PictureRow> rows;
  for (int i = 1; i <= 6; ++i) {
    rows.push_back({"b" + std::to_string(i), busy.Url("/" + std::to_string(i)), "1", "1"});
  }
  rows.push_back({"o", other.Url("/o"), "1", "1"});
  window_->AppendPictures(rows);
  const std::vector<RowReport> reports = Download(1);
  EXPECT_EQ(Statuses(), std::vector<std::string>(7, kSaved));
  // The first four rows took the host's places; the fifth and sixth could
  // start only once one of them had read its 503, whose hold then lasted
  // from after the earliest of their requests.
  auto firstRequest = std::chrono::steady_clock::time_point::max();
  for (const std::string path : {"/1", "/2", "/3", "/4"}) {
    firstRequest = std::min(firstRequest, busy.Arrivals(path).front());
  }
  for (const std::string path : {"/5", "/6"}) {
    const auto arrivals = busy.Arrivals(path);
    ASSERT_FALSE(arrivals.empty()) << path;
    EXPECT_GE(arrivals.front() - firstRequest, kHoldSeconds * kShortSecond) << path;
  }
  EXPECT_EQ(other.Requests("/o"), 1);
}

}  // namespace
}  // namespace vexa
