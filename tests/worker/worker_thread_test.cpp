#include "worker/worker_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

namespace vexa {
namespace {

using namespace std::chrono_literals;

// A worker that runs until the test lets it go.
class HeldWorker {
 public:
  HeldWorker() {
    EXPECT_TRUE(StartWorkerThread([released = release_.get_future().share()] { released.wait(); }));
  }
  ~HeldWorker() { Release(); }
  HeldWorker(const HeldWorker&) = delete;
  HeldWorker& operator=(const HeldWorker&) = delete;

  void Release() {
    if (!released_) {
      released_ = true;
      release_.set_value();
    }
  }

 private:
  std::promise<void> release_;
  bool released_ = false;
};

TEST(WorkerThreadTest, AWorkerCountsAsRunningUntilItsWorkHasEnded) {
  HeldWorker worker;
  EXPECT_FALSE(WaitForWorkerThreads(0ms));
  worker.Release();
  EXPECT_TRUE(WaitForWorkerThreads(std::stop_token()));
  EXPECT_TRUE(WaitForWorkerThreads(0ms));
}

TEST(WorkerThreadTest, AStopRequestEndsTheWaitWhileWorkersRun) {
  HeldWorker worker;
  std::stop_source stop;
  // Whether the request comes before the wait begins or during it, the wait
  // ends with workers still running.
  std::jthread requester([&] { stop.request_stop(); });
  EXPECT_FALSE(WaitForWorkerThreads(stop.get_token()));
  worker.Release();
  EXPECT_TRUE(WaitForWorkerThreads(10min));
}

TEST(WorkerThreadTest, AStoppedWaitStillSaysWhenNoWorkerRuns) {
  std::stop_source stop;
  stop.request_stop();
  EXPECT_TRUE(WaitForWorkerThreads(stop.get_token()));
}

}  // namespace
}  // namespace vexa
