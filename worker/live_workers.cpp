#include "worker/live_workers.h"

#include <utility>

#include "worker/worker_thread.h"

namespace vexa {
namespace {

// Counts a worker out when it goes.
class CountedWorker {
 public:
  explicit CountedWorker(LiveWorkers& workers) : workers_(workers) {}
  CountedWorker(const CountedWorker&) = delete;
  CountedWorker& operator=(const CountedWorker&) = delete;
  ~CountedWorker() { workers_.CountOut(); }

 private:
  LiveWorkers& workers_;
};

// Runs `work` on a new worker thread already counted in at `workers`, which
// the thread counts out as it ends, or which is counted out at once when no
// thread could be started.
bool StartCountedWorkerThread(LiveWorkers& workers, std::function<void()> work) {
  bool started = false;
  try {
    started = StartWorkerThread([&workers, work = std::move(work)] {
      const CountedWorker counted(workers);
      work();
    });
  } catch (...) {
    // Memory ran out for the thread's work: the count must not be lost.
    workers.CountOut();
    throw;
  }
  if (!started) {
    workers.CountOut();
  }
  return started;
}

}  // namespace

void LiveWorkers::CountIn() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return counted_ < most_; });
  ++counted_;
}

bool LiveWorkers::TryCountIn() {
  std::lock_guard lock(mutex_);
  if (counted_ >= most_) {
    return false;
  }
  ++counted_;
  return true;
}

void LiveWorkers::CountOut() {
  {
    std::lock_guard lock(mutex_);
    --counted_;
  }
  // Told once the lock is free, so that the starter woken does not wait for
  // it at once.
  freed_.notify_one();
}

int LiveWorkers::Counted() {
  std::lock_guard lock(mutex_);
  return counted_;
}

bool StartLiveWorker(LiveWorkers& workers, std::function<void()> work) {
  workers.CountIn();
  return StartCountedWorkerThread(workers, std::move(work));
}

bool TryStartLiveWorker(LiveWorkers& workers, std::function<void()> work) {
  return workers.TryCountIn() && StartCountedWorkerThread(workers, std::move(work));
}

}  // namespace vexa
