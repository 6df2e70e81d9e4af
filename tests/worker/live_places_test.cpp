/*
 * Tests that LivePlaces bounds how many works started through StartWorkerThreadInPlace run at
 * once, and that every place comes back, even when a work throws. AtOnce records the running count
 * and its peak from inside the works. A shared future holds the first works so that the full bound
 * can be observed before any work ends.
 */
#include "worker/live_places.h"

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
    // Raises most to now unless another thread already set it higher; a failed
    // compare_exchange_weak reloads seen and tries again.
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
  }
  void Leave() {
    ++ran;
    --running;
  }
};

TEST(LivePlacesTest, NoMoreWorkersAtOnceThanThePlacesAndEveryPlaceGoesBack) {
  constexpr int kPlaces = 3;
  constexpr int kWorks = 200;
  LivePlaces places(kPlaces);
  AtOnce counts;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::thread starter([&] {
    for (int i = 0; i < kWorks; ++i) {
      ASSERT_TRUE(StartWorkerThreadInPlace(places, [&] {
        counts.Enter();
        released.wait();
        counts.Leave();
      }));
    }
  });
  // While the first works hold every place, the starter waits for one.
  const auto deadline = std::chrono::steady_clock::now() + 1min;
  // The deadline bounds the spin, so a broken bound fails the checks below instead of hanging the
  // test.
  while (counts.running < kPlaces && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(places.Taken(), kPlaces);
  release.set_value();
  starter.join();
  // Only after the workers have ended are ran and Taken final.
  ASSERT_TRUE(WaitForWorkerThreads(10min));
  EXPECT_EQ(counts.ran, kWorks);
  EXPECT_EQ(counts.most, kPlaces);
  EXPECT_EQ(places.Taken(), 0);
}

TEST(LivePlacesTest, AWorkThatThrowsStillGivesItsPlaceBack) {
  LivePlaces places(1);
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(StartWorkerThreadInPlace(places, [&] {
      ++ran;
      throw std::runtime_error("work failed");
    }));
  }
  // Every throwing work must still free the single place, or the next start would never get one.
  ASSERT_TRUE(WaitForWorkerThreads(10min));
  EXPECT_EQ(ran, 5);
  EXPECT_EQ(places.Taken(), 0);
}

}  // namespace
}  // namespace vexa
