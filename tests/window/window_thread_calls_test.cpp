#include "window/window_thread_calls.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace vexa {
namespace {

// A window's thread without a window: runs posted tasks in order, when the
// test lets it.
class TaskLoop {
 public:
  TaskLoop() : thread_([this] { Loop(); }) {}
  ~TaskLoop() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
      open_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void Post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    changed_.notify_all();
  }
  // While held, posted tasks wait in the queue.
  void Hold() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Blocks until `count` tasks wait in the queue.
  void WaitForQueued(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return tasks_.size() >= count; });
  }
  // Blocks until the queue is empty and its last task has run.
  void Drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return tasks_.empty() && !running_; });
  }
  std::thread::id Id() const { return thread_.get_id(); }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return ending_ || (open_ && !tasks_.empty()); });
      if (tasks_.empty()) {
        return;
      }
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      running_ = true;
      lock.unlock();
      task();
      lock.lock();
      running_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool open_ = true;
  bool ending_ = false;
  bool running_ = false;
  std::thread thread_;
};

class WindowThreadCallsTest : public testing::Test {
 protected:
  TaskLoop loop_;
  WindowThreadCalls calls_{[this](std::function<void()> task) { loop_.Post(std::move(task)); },
                           [this] { return std::this_thread::get_id() == loop_.Id(); }};
};

TEST_F(WindowThreadCallsTest, ACallRunsOnTheWindowsThreadAndHasRunWhenItReturns) {
  std::thread::id ranOn;
  int value = 0;
  EXPECT_TRUE(calls_.Run([&] {
    ranOn = std::this_thread::get_id();
    value = 7;
  }));
  EXPECT_EQ(ranOn, loop_.Id());
  EXPECT_EQ(value, 7);
}

TEST_F(WindowThreadCallsTest, ACallFromTheWindowsThreadRunsAtOnce) {
  bool ranInside = false;
  loop_.Post([&] { ranInside = calls_.Run([] {}); });
  loop_.Drain();
  EXPECT_TRUE(ranInside);
}

TEST_F(WindowThreadCallsTest, StopReleasesAWaitingCallerAndItsCallNeverRuns) {
  loop_.Hold();
  bool ran = false;
  bool returned = true;
  std::thread worker([&] { returned = calls_.Run([&] { ran = true; }); });
  loop_.WaitForQueued(1);
  // The window's thread is busy elsewhere when the program ends: the stop
  // comes before the queued call runs.
  calls_.Stop();
  worker.join();
  loop_.Release();
  loop_.Drain();
  EXPECT_FALSE(returned);
  EXPECT_FALSE(ran);
  // Later calls do nothing and post nothing.
  EXPECT_FALSE(calls_.Run([&] { ran = true; }));
  loop_.Drain();
  EXPECT_FALSE(ran);
}

TEST_F(WindowThreadCallsTest, ASentCallRunsOnTheWindowsThreadInOrderWithTheSendersCalls) {
  std::vector<int> order;
  std::thread::id ranOn;
  std::thread worker([&] {
    EXPECT_TRUE(calls_.Send([&] {
      ranOn = std::this_thread::get_id();
      order.push_back(1);
    }));
    EXPECT_TRUE(calls_.Run([&] { order.push_back(2); }));
  });
  worker.join();
  EXPECT_EQ(ranOn, loop_.Id());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(WindowThreadCallsTest, ASentCallThatTheStopOvertakesNeverRuns) {
  loop_.Hold();
  bool ran = false;
  EXPECT_TRUE(calls_.Send([&] { ran = true; }));
  loop_.WaitForQueued(1);
  // The window's thread is busy elsewhere when the program ends.
  calls_.Stop();
  loop_.Release();
  loop_.Drain();
  EXPECT_FALSE(ran);
  // Later calls are not even handed over.
  EXPECT_FALSE(calls_.Send([&] { ran = true; }));
  loop_.Drain();
  EXPECT_FALSE(ran);
}

TEST_F(WindowThreadCallsTest, ACallThatThrowsThrowsInItsCallerAndTheWindowsThreadGoesOn) {
  // Memory runs out on the window's thread while it runs a worker's calls.
  bool ranAfter = false;
  std::thread worker([&] {
    EXPECT_TRUE(calls_.Send([] { throw std::bad_alloc(); }));
    EXPECT_THROW(calls_.Run([] { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_TRUE(calls_.Run([&] { ranAfter = true; }));
  });
  worker.join();
  EXPECT_TRUE(ranAfter);
}

TEST_F(WindowThreadCallsTest, CallsOfManyWorkersNeverOverlap) {
  constexpr int kWorkers = 50;
  constexpr int kCalls = 200;
  int inside = 0;
  int most = 0;
  long total = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      for (int c = 0; c < kCalls; ++c) {
        calls_.Run([&] {
          most = std::max(most, ++inside);
          ++total;
          --inside;
        });
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  EXPECT_EQ(total, kWorkers * kCalls);
  EXPECT_EQ(most, 1);
}

}  // namespace
}  // namespace vexa
