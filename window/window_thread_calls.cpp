#include "window/window_thread_calls.h"

#include <condition_variable>
#include <utility>

namespace vexa {

// A call waiting for the window's thread; done once it ran or was dropped.
struct WindowThreadCalls::Pending {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool ran = false;

  void Finish(bool hasRun) {
    std::lock_guard lock(mutex);
    done = true;
    ran = hasRun;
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
        call();
        pending->Finish(true);
      });
    }
  }
  if (!pending) {
    call();
    return true;
  }
  std::unique_lock lock(pending->mutex);
  pending->finished.wait(lock, [&] { return pending->done; });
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
        call();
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
