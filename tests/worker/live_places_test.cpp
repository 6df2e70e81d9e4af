#include "worker/live_places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "worker/worker_thread.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;

// Jobs 0 to count - 1, handed out in order; each records that it ran and how
// many jobs were running with it, waits until the jobs are released, and
// the jobs in `throwing` then throw.
class CountedJobs {
 public:
  explicit CountedJobs(int count, std::vector<int> throwing = {})
      : count_(count), throwing_(std::move(throwing)), runs_(static_cast<std::size_t>(count)) {
    Release();
  }
  CountedJobs(int count, std::shared_future<void> released)
      : count_(count), runs_(static_cast<std::size_t>(count)), released_(std::move(released)) {}

  std::shared_ptr<const JobSource> Source() {
    return std::make_shared<const JobSource>([this]() -> std::function<void()> {
      const std::lock_guard lock(mutex_);
      if (next_ == count_) {
        return {};
      }
      return [this, job = next_++] { Run(job); };
    });
  }

  int HandedOut() {
    const std::lock_guard lock(mutex_);
    return next_;
  }
  int Running() const { return running_; }

  std::vector<int> Runs() const {
    std::vector<int> runs;
    for (const std::atomic<int>& run : runs_) {
      runs.push_back(run);
    }
    return runs;
  }
  int MostAtOnce() const { return mostAtOnce_; }

 private:
  void Run(int job) {
    const int atOnce = ++running_;
    int most = mostAtOnce_;
    while (atOnce > most && !mostAtOnce_.compare_exchange_weak(most, atOnce)) {
    }
    ++runs_[static_cast<std::size_t>(job)];
    released_.wait();
    --running_;
    if (std::find(throwing_.begin(), throwing_.end(), job) != throwing_.end()) {
      throw std::runtime_error("job failed");
    }
  }

  const int count_;
  const std::vector<int> throwing_;
  std::vector<std::atomic<int>> runs_;
  std::mutex mutex_;
  int next_ = 0;
  std::atomic<int> running_{0};
  std::atomic<int> mostAtOnce_{0};
  std::shared_future<void> released_;

  void Release() {
    std::promise<void> now;
    now.set_value();
    released_ = now.get_future().share();
  }
};

// Whether `places` has `count` places free: as many jobs as that, each
// waiting until all of them run, all end.
bool AllFree(LivePlaces& places, int count) {
  auto together = std::make_shared<std::latch>(count);
  auto ended = std::make_shared<std::latch>(count);
  for (int i = 0; i < count; ++i) {
    StartWorkerThreadInPlace(places, [together, ended] {
      together->arrive_and_wait();
      ended->count_down();
    });
  }
  // Only guards the test against hanging on a place that never came back.
  const auto deadline = std::chrono::steady_clock::now() + 1min;
  while (!ended->try_wait()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

TEST(WorkerChainTest, RunsEveryJobOnceWithNoMoreAtOnceThanThePlacesAndGivesThemBack) {
  constexpr int kPlaces = 3;
  LivePlaces places(kPlaces);
  std::promise<void> release;
  CountedJobs jobs(500, release.get_future().share());
  const auto source = jobs.Source();
  std::thread starter([&] {
    while (StartWorkerChainInPlace(places, source)) {
    }
  });
  // While the first jobs hold every place, no further job is even taken.
  const auto deadline = std::chrono::steady_clock::now() + 1min;
  while (jobs.Running() < kPlaces && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(jobs.Running(), kPlaces);
  EXPECT_EQ(jobs.HandedOut(), kPlaces);
  release.set_value();
  starter.join();
  ASSERT_TRUE(WaitForWorkerThreads(10min));
  EXPECT_EQ(jobs.Runs(), std::vector<int>(500, 1));
  EXPECT_EQ(jobs.MostAtOnce(), kPlaces);
  EXPECT_TRUE(AllFree(places, kPlaces));
  ASSERT_TRUE(WaitForWorkerThreads(10min));
}

TEST(WorkerChainTest, AJobThatThrowsStillPassesItsPlaceOn) {
  LivePlaces places(1);
  CountedJobs jobs(20, {0, 7, 19});
  EXPECT_TRUE(StartWorkerChainInPlace(places, jobs.Source()));
  ASSERT_TRUE(WaitForWorkerThreads(10min));
  EXPECT_EQ(jobs.Runs(), std::vector<int>(20, 1));
  EXPECT_TRUE(AllFree(places, 1));
  ASSERT_TRUE(WaitForWorkerThreads(10min));
}

TEST(WorkerChainTest, NoJobLeftGivesThePlaceBackAtOnce) {
  LivePlaces places(1);
  CountedJobs jobs(0);
  EXPECT_FALSE(StartWorkerChainInPlace(places, jobs.Source()));
  EXPECT_TRUE(AllFree(places, 1));
  ASSERT_TRUE(WaitForWorkerThreads(10min));
}

}  // namespace
}  // namespace vexa
