// The slowest pace a transfer may keep: judged window by window, and held to
// by pages and pictures alike against a loopback server that trickles.
#include "http/transfer/transfer_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "http/file_download.h"
#include "http/http_client.h"
#include "http/http_request.h"
#include "tests/support/case_name.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/test_http_server.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;

constexpr std::chrono::seconds kWindow{60};
constexpr std::uint64_t kLeastPerWindow = kSlowestBytesPerSecond * 60;

// What the transfer had moved at a moment after the first look.
struct Look {
  std::chrono::milliseconds at;
  std::uint64_t moved;
};

struct PaceCase {
  const char* name;
  std::vector<Look> looks;  // after a first look at 0 ms with nothing moved
  bool keepsUp;             // at the last look; every earlier one keeps up
};

class TransferPaceTest : public testing::TestWithParam<PaceCase> {};

TEST_P(TransferPaceTest, EachWindowMustMoveItsShare) {
  TransferPace pace(kWindow, kSlowestBytesPerSecond);
  const TransferPace::Clock::time_point start{};
  ASSERT_TRUE(pace.KeepsUp(0, start));
  const std::vector<Look>& looks = GetParam().looks;
  for (std::size_t i = 0; i + 1 < looks.size(); ++i) {
    ASSERT_TRUE(pace.KeepsUp(looks[i].moved, start + looks[i].at)) << i;
  }
  EXPECT_EQ(pace.KeepsUp(looks.back().moved, start + looks.back().at), GetParam().keepsUp);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferPaceTest,
    testing::Values(PaceCase{"NothingYetWithinTheWindow", {{59'999ms, 0}}, true},
                    PaceCase{"TheWindowsShareExactly", {{60s, kLeastPerWindow}}, true},
                    PaceCase{"OneByteShort", {{60s, kLeastPerWindow - 1}}, false},
                    PaceCase{"ABurstAtTheEndCounts", {{59s, 0}, {60s, kLeastPerWindow}}, true},
                    PaceCase{"TheNextWindowStandsAlone",
                             {{60s, 10 * kLeastPerWindow}, {120s, 11 * kLeastPerWindow - 1}},
                             false},
                    PaceCase{"ALateLookJudgesTheLongerWindow", {{61s, kLeastPerWindow}}, true}),
    CaseName());

// A body far below the slowest pace, and one far above it, against a
// window of one second; the trickle would take forty seconds, the steady
// body three, when nothing ends them.
constexpr std::uint64_t kTrickleBytes = 400;
constexpr std::uint64_t kTrickleRate = 10;  // bytes a second
constexpr std::uint64_t kSteadyBytes = 96 * 1024;
constexpr std::uint64_t kSteadyRate = 32 * 1024;

struct SlowCase {
  const char* name;
  bool download;
  std::uint64_t bytes;
  std::uint64_t bytesPerSecond;
  bool whole;
};

class SlowServerTest : public testing::TestWithParam<SlowCase> {};

TEST_P(SlowServerTest, ATrickleEndsAfterAWindowAndASteadyBodyArrives) {
  const ScopedHttpTimeouts shortWindow({.slowWindow = 1s});
  TestHttpServer server([](const RecordedRequest&) {
    return Generated(GetParam().bytes, GetParam().bytesPerSecond);
  });
  const std::string url = server.Url("/p.jpg");
  std::uint64_t received = 0;
  bool complete = false;
  if (GetParam().download) {
    const DownloadResult result = DownloadWholeFile(url, [](auto) { return true; });
    received = result.size;
    complete = result.complete;
  } else {
    received = HttpRequest(url).size();
    complete = received == GetParam().bytes;
  }
  EXPECT_EQ(complete, GetParam().whole);
  EXPECT_EQ(received == GetParam().bytes, GetParam().whole) << received;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlowServerTest,
    testing::Values(SlowCase{"TricklingPicture", true, kTrickleBytes, kTrickleRate, false},
                    SlowCase{"SteadyPicture", true, kSteadyBytes, kSteadyRate, true},
                    SlowCase{"TricklingPage", false, kTrickleBytes, kTrickleRate, false},
                    SlowCase{"SteadyPage", false, kSteadyBytes, kSteadyRate, true}),
    CaseName());

}  // namespace
}  // namespace vexa
