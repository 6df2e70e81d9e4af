#include "gallery/worker_thread.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace vexa {
namespace {

// Workers still running; lives as long as the process, since a worker may
// end after `main` has returned.
struct RunningWorkers {
  std::mutex mutex;
  std::condition_variable none;
  long count = 0;

  void Leave() {
    std::lock_guard lock(mutex);
    if (--count == 0) {
      none.notify_all();
    }
  }
};

RunningWorkers& Running() {
  static auto* const running = new RunningWorkers;
  return *running;
}

}  // namespace

bool StartWorkerThread(std::function<void()> work) {
  RunningWorkers& running = Running();
  {
    std::lock_guard lock(running.mutex);
    ++running.count;
  }
  try {
    std::thread([work = std::move(work), &running]() mutable {
      {
        // What the work holds goes before the worker counts as gone.
        const std::function<void()> job = std::move(work);
        job();
      }
      running.Leave();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    running.Leave();
    return false;
  }
}

bool WaitForWorkerThreads(std::chrono::milliseconds timeout) {
  RunningWorkers& running = Running();
  std::unique_lock lock(running.mutex);
  return running.none.wait_for(lock, timeout, [&] { return running.count == 0; });
}

}  // namespace vexa
