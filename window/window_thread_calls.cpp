#include "window/window_thread_calls.h"

#include <condition_variable>
#include <exception>
#include <utility>

namespace vexa {

// A call waiting for the window's thread; done once it ran or was dropped.
struct WindowThreadCalls::Pending {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool ran = false;
  std::exception_ptr thrown;  // what the call threw, for its caller

  void Finish(bool hasRun, std::exception_ptr error = nullptr) {
    std::lock_guard lock(mutex);
    done = true;
    ran = hasRun;
    thrown = std::move(error);
    finished.notify_one();
  }
};

WindowThreadCalls::WindowThreadCalls(Post post, OnWindowThread onWindowThread)
    : post_(std::move(post)), onWindowThread_(std::move(onWindowThread)) {}

bool WindowThreadCalls::Run(const std::function<void()>& call) {
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      return false;
    }
    if (!onWindowThread_()) {
      pending = std::make_shared<Pending>();
      pending_.insert(pending);
      // The task may run after Stop has released the caller, whose variables
      // `call` refers to: it then finds itself gone from the set and drops
      // the call.
      post_([this, pending, &call] {
        {
          std::lock_guard taskLock(mutex_);
          if (pending_.erase(pending) == 0) {
            return;
          }
        }
        // Thrown on, it would cross the window's event loop and leave the
        // caller waiting for ever; its caller handles it instead.
        try {
          call();
          pending->Finish(true);
        } catch (...) {
          pending->Finish(true, std::current_exception());
        }
      });
    }
  }
  if (!pending) {
    call();
    return true;
  }
  std::unique_lock lock(pending->mutex);
  pending->finished.wait(lock, [&] { return pending->done; });
  if (pending->thrown) {
    std::rethrow_exception(pending->thrown);
  }
  return pending->ran;
}

bool WindowThreadCalls::Send(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      return false;
    }
    if (!onWindowThread_()) {
      // The call owns what it needs, so nobody waits for it. Stop runs on
      // the window's thread too, so the check and the call cannot be split
      // by it.
      post_([this, call = std::move(call)] {
        {
          std::lock_guard taskLock(mutex_);
          if (stopped_) {
            return;
          }
        }
        // Nobody waits to be told: a call that throws (memory ran out, say)
        // is dropped rather than thrown across the window's event loop.
        try {
          call();
        } catch (...) {
        }
      });
      return true;
    }
  }
  call();
  return true;
}

void WindowThreadCalls::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (const std::shared_ptr<Pending>& call : pending_) {
    call->Finish(false);
  }
  pending_.clear();
}

}  // namespace vexa
