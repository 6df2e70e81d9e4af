/*
 * Tests the text a console download shows: byte sizes in binary units, the progress line with its
 * rate, the closing summary with failures grouped by reason, and a ticker that redraws on its own
 * thread until it is destroyed.
 */
#include "cli/download_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "tests/support/case_name.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using testing_support::CaseName;

struct SizeCase {
  const char* name;
  double bytes;
  const char* shown;
};

void PrintTo(const SizeCase& row, std::ostream* out) { *out << row.name; }

class ByteSizeTest : public testing::TestWithParam<SizeCase> {};

// 1048524 bytes is 1023.949 KiB and shows as 1023.9. 1048525 is 1023.950 KiB, which rounds to
// 1024.0, so it moves up to 1.0 MiB. Past PiB the number simply grows.
TEST_P(ByteSizeTest, ShowsTheLargestUnitThatLeavesAtLeastOne) {
  EXPECT_EQ(ByteSize(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, ByteSizeTest,
                         testing::Values(SizeCase{"Nothing", 0, "0 B"},
                                         SizeCase{"LastWholeBytes", 1023, "1023 B"},
                                         SizeCase{"OneKibibyte", 1024, "1.0 KiB"},
                                         SizeCase{"OneAndAHalfKibibytes", 1536, "1.5 KiB"},
                                         SizeCase{"LastKibibytesShown", 1048524, "1023.9 KiB"},
                                         SizeCase{"RoundsUpIntoTheNextUnit", 1048525, "1.0 MiB"},
                                         SizeCase{"Gibibytes", 3.0 * 1024 * 1024 * 1024, "3.0 GiB"},
                                         SizeCase{"BeyondTheLastUnit",
                                                  2048.0 * 1024 * 1024 * 1024 * 1024 * 1024,
                                                  "2048.0 PiB"}),
                         CaseName());

// The fields are total rows, saved, failed, bytes and elapsed time. 11 plus 1 gives 12 done, and 3
// MiB over 2 s gives 1.5 MiB/s.
TEST(ProgressLineTest, ShowsRowsDoneOfAllSavedFailedBytesAndRate) {
  EXPECT_EQ(ProgressLine({36, 11, 1, 3 * 1024 * 1024, 2s}),
            "12/36 rows, 11 saved, 1 failed, 3.0 MiB, 1.5 MiB/s");
}

// With no time elapsed, the rate shows as 0 B/s instead of coming from a division by zero.
TEST(ProgressLineTest, AtTheStartTheRateIsNothing) {
  EXPECT_EQ(ProgressLine({5, 0, 0, 0, 0s}), "0/5 rows, 0 saved, 0 failed, 0 B, 0 B/s");
}

TEST(ProgressTickerTest, DrawsAgainAndAgainUntilItGoes) {
  std::mutex mutex;
  std::condition_variable drawn;
  int draws = 0;
  const ProgressTicker ticker([&] {
    std::lock_guard lock(mutex);
    ++draws;
    drawn.notify_all();
  });
  // Declared after the ticker, so this lock is released before the ticker is destroyed, and a draw
  // waiting on the mutex can finish.
  std::unique_lock lock(mutex);
  drawn.wait(lock, [&] { return draws >= 3; });
  // The ticker's end stops its thread; a thread that went on would keep the
  // test from ending.
}

// Failures are the rows less the saved, 74 here, which the reasons also add up to. Ties such as
// the three 1s are listed by reason in alphabetical order. With no failures, the colon is left
// out.
TEST(ClosingLineTest, CountsTheFailuresByReasonTheCommonestFirst) {
  EXPECT_EQ(ClosingLine(3, 3, {}), "3 rows, 3 saved, 0 failed");
  EXPECT_EQ(ClosingLine(200, 126, {{"cut short", 14}, {"http 503", 20}, {"reset", 40}}),
            "200 rows, 126 saved, 74 failed: 40 reset, 20 http 503, 14 cut short");
  EXPECT_EQ(ClosingLine(4, 1, {{"reset", 1}, {"http 404", 1}, {"empty", 1}}),
            "4 rows, 1 saved, 3 failed: 1 empty, 1 http 404, 1 reset");
}

}  // namespace
}  // namespace vexa
