/*
 * Tests RetryWait, RetryJitter and HostPacing. RetryWait takes an answer, the retry number and a
 * random factor. Without Retry-After, the wait doubles from kFirstRetryWait with each retry and is
 * scaled by the factor, and it stops growing at kMostRetries. A host's Retry-After is taken as
 * given, without the factor, up to kMostRetryAfter; beyond that no wait is returned. HostPacing
 * keeps holds and running counts for each host and port, and a Shrink caps a host at what was
 * running then.
 */
#include "download/retry_policy.h"

#include <gtest/gtest.h>

#include <chrono>

#include "download/host_pacing.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;

DownloadResult AnswerWithRetryAfter(std::optional<std::chrono::seconds> retryAfter) {
  DownloadResult answer;
  // A 503 answer; only its Retry-After differs between the tests.
  answer.status = 503;
  answer.retryAfter = retryAfter;
  return answer;
}

TEST(RetryWaitTest, GrowsFromTheFirstWaitTimesTheRandomFactor) {
  const DownloadResult answer = AnswerWithRetryAfter(std::nullopt);
  EXPECT_EQ(RetryWait(answer, 1, 1.0), RetryClock::duration(kFirstRetryWait));
  EXPECT_EQ(RetryWait(answer, 2, 1.0), RetryClock::duration(2 * kFirstRetryWait));
  // Retry 3 waits 4 times the first wait, and the factor of 0.5 halves that to 2 times.
  EXPECT_EQ(RetryWait(answer, 3, 0.5), RetryClock::duration(2 * kFirstRetryWait));
  // No retry waits longer than the last one the bound on retries allows.
  EXPECT_EQ(RetryWait(answer, kMostRetries + 5, 1.0), RetryWait(answer, kMostRetries, 1.0));
}

TEST(RetryWaitTest, TakesTheHostsRetryAfterUpToTheBound) {
  // The factor of 0.5 does not scale the host's own value.
  EXPECT_EQ(RetryWait(AnswerWithRetryAfter(kMostRetryAfter), 3, 0.5),
            RetryClock::duration(kMostRetryAfter));
  EXPECT_EQ(RetryWait(AnswerWithRetryAfter(0s), 1, 0.5), RetryClock::duration(0));
  // A host value one second past the bound gives nullopt rather than a clamped wait.
  EXPECT_EQ(RetryWait(AnswerWithRetryAfter(kMostRetryAfter + 1s), 1, 1.0), std::nullopt);
}

TEST(RetryWaitTest, TheJitterLiesBetweenHalfAndOne) {
  for (int i = 0; i < 1000; ++i) {
    const double factor = RetryJitter();
    EXPECT_GE(factor, 0.5);
    EXPECT_LE(factor, 1.0);
  }
}

TEST(HostPacingTest, AHoldKeepsNewRowsBackUntilItEnds) {
  HostPacing pacing;
  const RetryClock::time_point now = RetryClock::now();
  pacing.Hold("h:80", now + 5s);
  EXPECT_FALSE(pacing.MayBegin("h:80", now));
  EXPECT_TRUE(pacing.MayBegin("other:80", now));
  // The earliest hold still ahead of now is reported. Once it has ended, none is left.
  EXPECT_EQ(pacing.NextHoldEnd(now), now + 5s);
  EXPECT_TRUE(pacing.MayBegin("h:80", now + 5s));
  EXPECT_EQ(pacing.NextHoldEnd(now + 5s), std::nullopt);
}

// Two rows run when the shrink comes, so the cap is two. With both still running, none may begin.
// After one ends, one may begin, and that fills the cap again.
TEST(HostPacingTest, AfterAShrinkNoMoreRunThanRanThen) {
  HostPacing pacing;
  const RetryClock::time_point now = RetryClock::now();
  pacing.Began("h:80");
  pacing.Began("h:80");
  pacing.Shrink("h:80");
  EXPECT_FALSE(pacing.MayBegin("h:80", now));
  EXPECT_TRUE(pacing.Ended("h:80"));
  EXPECT_TRUE(pacing.MayBegin("h:80", now));
  pacing.Began("h:80");
  EXPECT_FALSE(pacing.MayBegin("h:80", now));
}

// A shrink with nothing running still leaves room for one row, so the host never stalls.
TEST(HostPacingTest, AShrinkLeavesAtLeastOnePlace) {
  HostPacing pacing;
  const RetryClock::time_point now = RetryClock::now();
  pacing.Shrink("h:80");
  EXPECT_TRUE(pacing.MayBegin("h:80", now));
  pacing.Began("h:80");
  EXPECT_FALSE(pacing.MayBegin("h:80", now));
  EXPECT_TRUE(pacing.Ended("h:80"));
}

}  // namespace
}  // namespace vexa
