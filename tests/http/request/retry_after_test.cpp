/*
 * Checks ReadRetryAfter against a fixed clock reading. A value of whole seconds or an HTTP date
 * becomes a wait. The wait is clamped to kLongestRetryAfter and is zero for a date already passed.
 * Negative, wordy or blank values give no wait. Each row is one case run through a single
 * parameterized test.
 */
#include "http/request/retry_after.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/case_name.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using testing_support::CaseName;

// Sun, 06 Nov 1994 08:49:37 GMT, the date that HTTP's own examples use.
const auto kNow = std::chrono::system_clock::from_time_t(784111777);

struct RetryAfterCase {
  const char* name;
  std::string value;
  std::optional<std::chrono::seconds> wait;
};

void PrintTo(const RetryAfterCase& row, std::ostream* out) { *out << row.name; }

class RetryAfterTest : public testing::TestWithParam<RetryAfterCase> {};

TEST_P(RetryAfterTest, ReadsSecondsOrADateUpToTheBound) {
  // DateAhead names 08:50:07 against a now of 08:49:37, so the wait is 30s. Surrounding blanks and
  // CRLF are skipped, and forty nines, too many for any integer, still clamp to the bound.
  EXPECT_EQ(ReadRetryAfter(GetParam().value, kNow), GetParam().wait);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetryAfterTest,
    testing::Values(
        RetryAfterCase{"Seconds", " 120\r\n", 120s},
        RetryAfterCase{"None", "0", 0s},
        RetryAfterCase{"AtTheBound", std::to_string(kLongestRetryAfter.count()), kLongestRetryAfter},
        RetryAfterCase{"OverTheBound", std::to_string(kLongestRetryAfter.count() + 1),
                       kLongestRetryAfter},
        RetryAfterCase{"MoreDigitsThanAnyNumberHolds", std::string(40, '9'), kLongestRetryAfter},
        RetryAfterCase{"DateAhead", "Sun, 06 Nov 1994 08:50:07 GMT", 30s},
        RetryAfterCase{"DatePassed", "Sun, 06 Nov 1994 08:00:00 GMT", 0s},
        RetryAfterCase{"DateFarAhead", "Sun, 06 Nov 2094 08:49:37 GMT", kLongestRetryAfter},
        RetryAfterCase{"Negative", "-5", std::nullopt},
        RetryAfterCase{"Words", "soon", std::nullopt},
        RetryAfterCase{"Blank", " \r\n", std::nullopt}),
    CaseName());

}  // namespace
}  // namespace vexa
