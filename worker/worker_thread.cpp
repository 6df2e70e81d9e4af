#include "worker/worker_thread.h"

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace vexa {
namespace {

// A worker's stack. A download or a query needs far less than the system's
// default of several megabytes, and small stacks make the thousand threads
// of a large album quick to start and to end (the C library keeps freed
// stacks up to a total size for reuse). The sanitizers need the default.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kWorkerStack = 0;
#else
constexpr std::size_t kWorkerStack = 512 * 1024;
#endif

// Workers still running; lives as long as the process, since a worker may
// end after `main` has returned.
struct RunningWorkers {
  std::mutex mutex;
  // Of either kind, so that a stop request can end a wait too.
  std::condition_variable_any none;
  long count = 0;

  void Enter() {
    std::lock_guard lock(mutex);
    ++count;
  }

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

// The thread routine: runs the work it is handed, lets go of what the work
// holds, and only then counts the worker as gone.
void* RunWorker(void* raw) {
  try {
    std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(raw))->operator()();
  } catch (...) {
    // The work ends where it stood; the program runs on. Each kind of work
    // catches what it can answer for itself; this only keeps the rest from
    // ending the process.
  }
  Running().Leave();
  return nullptr;
}

}  // namespace

bool StartWorkerThread(std::function<void()> work) {
  auto job = std::make_unique<std::function<void()>>(std::move(work));
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return false;
  }
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (kWorkerStack != 0) {
    pthread_attr_setstacksize(&attributes, kWorkerStack);
  }
  Running().Enter();
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, RunWorker, job.get()) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    Running().Leave();
    return false;
  }
  static_cast<void>(job.release());
  return true;
}

bool WaitForWorkerThreads(std::chrono::milliseconds timeout) {
  RunningWorkers& running = Running();
  std::unique_lock lock(running.mutex);
  return running.none.wait_for(lock, timeout, [&] { return running.count == 0; });
}

bool WaitForWorkerThreads(std::stop_token stop) {
  RunningWorkers& running = Running();
  std::unique_lock lock(running.mutex);
  return running.none.wait(lock, stop, [&] { return running.count == 0; });
}

}  // namespace vexa
