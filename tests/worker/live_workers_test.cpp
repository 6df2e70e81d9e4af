/*
 * Tests that LiveWorkers caps how many works started through StartLiveWorker run at once, and that
 * each one is counted out again, also when it throws. AtOnce tracks the running count and its peak
 * from inside the works. The works wait on a shared future so that the count can be seen at its
 * cap before any of them ends.
 */
#include "worker/live_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "worker/worker_thread.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;

// Counts the works running at once, and the most of them seen.
struct AtOnce {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<int> ran{0};

  void Enter() {
    const int now = ++running;
    // Stores now as the peak unless a higher value is already there; on failure
    // compare_exchange_weak reloads seen and the loop retries.
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
  }
  void Leave() {
    ++ran;
    --running;
  }
};

TEST(LiveWorkersTest, NoMoreWorkersAtOnceThanTheBoundAndEveryOneIsCountedOut) {
  constexpr int kMost = 3;
  constexpr int kWorks = 200;
  LiveWorkers workers(kMost);
  AtOnce counts;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::thread starter([&] {
    for (int i = 0; i < kWorks; ++i) {
      ASSERT_TRUE(StartLiveWorker(workers, [&] {
        counts.Enter();
        released.wait();
        counts.Leave();
      }));
    }
  });
  // While the first works fill the bound, the starter waits for room.
  const auto deadline = std::chrono::steady_clock::now() + 1min;
  // Spinning has a deadline, so a broken cap fails the checks below rather than hanging.
  while (counts.running < kMost && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(workers.Counted(), kMost);
  release.set_value();
  starter.join();
  // Counted and ran are final only once the worker threads have ended.
  ASSERT_TRUE(WaitForWorkerThreads(10min));
  EXPECT_EQ(counts.ran, kWorks);
  EXPECT_EQ(counts.most, kMost);
  EXPECT_EQ(workers.Counted(), 0);
}

TEST(LiveWorkersTest, AWorkThatThrowsIsStillCountedOut) {
  LiveWorkers workers(1);
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(StartLiveWorker(workers, [&] {
      ++ran;
      throw std::runtime_error("work failed");
    }));
  }
  // With a cap of one, the next start can proceed only if each throwing work was counted out.
  ASSERT_TRUE(WaitForWorkerThreads(10min));
  EXPECT_EQ(ran, 5);
  EXPECT_EQ(workers.Counted(), 0);
}

}  // namespace
}  // namespace vexa
