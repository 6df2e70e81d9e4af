#include "worker/live_places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <new>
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
  EXPECT_EQ(places.Taken(), 0);
}

TEST(WorkerChainTest, AJobThatThrowsStillPassesItsPlaceOn) {
  LivePlaces places(1);
  CountedJobs jobs(20, {0, 7, 19});
  EXPECT_TRUE(StartWorkerChainInPlace(places, jobs.Source()));
  ASSERT_TRUE(WaitForWorkerThreads(10min));
  EXPECT_EQ(jobs.Runs(), std::vector<int>(20, 1));
  EXPECT_EQ(places.Taken(), 0);
}

TEST(WorkerChainTest, NoJobLeftGivesThePlaceBackAtOnce) {
  LivePlaces places(1);
  CountedJobs jobs(0);
  EXPECT_FALSE(StartWorkerChainInPlace(places, jobs.Source()));
  EXPECT_EQ(places.Taken(), 0);
}

TEST(WorkerChainTest, MemoryRunningOutForTheNextJobStopsNoneOfTheJobsAfter) {
  // One place: the starter asks for the first job, the chain for the next
  // ones; when memory runs out in the chain, the starter takes the place and
  // asks next, so the second of two failures in a row is the starter's.
  LivePlaces places(1);
  CountedJobs jobs(30);
  const auto counted = jobs.Source();
  std::mutex mutex;
  int calls = 0;
  const auto source = std::make_shared<const JobSource>([&]() -> std::function<void()> {
    {
      const std::lock_guard lock(mutex);
      ++calls;
      if (calls == 5 || calls == 6 || calls == 15 || calls == 16) {
        throw std::bad_alloc();
      }
    }
    return (*counted)();
  });
  while (StartWorkerChainInPlace(places, source)) {
  }
  ASSERT_TRUE(WaitForWorkerThreads(10min));
  EXPECT_EQ(jobs.Runs(), std::vector<int>(30, 1));
  EXPECT_EQ(places.Taken(), 0);
}

}  // namespace
}  // namespace vexa
