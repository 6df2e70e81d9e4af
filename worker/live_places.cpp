#include "worker/live_places.h"

#include <utility>

#include "worker/worker_thread.h"

namespace vexa {
namespace {

// Gives a place back when it goes.
class HeldPlace {
 public:
  explicit HeldPlace(LivePlaces& places) : places_(places) {}
  HeldPlace(const HeldPlace&) = delete;
  HeldPlace& operator=(const HeldPlace&) = delete;
  ~HeldPlace() { places_.Give(); }

 private:
  LivePlaces& places_;
};

// Runs `work` on a new worker thread in a place of `places` already taken,
// which the thread gives back as it ends, or which goes back at once when
// no thread could be started.
bool StartWorkerThreadInTakenPlace(LivePlaces& places, std::function<void()> work) {
  bool started = false;
  try {
    started = StartWorkerThread([&places, work = std::move(work)] {
      const HeldPlace place(places);
      work();
    });
  } catch (...) {
    // Memory ran out for the thread's work: the place must not be lost.
    places.Give();
    throw;
  }
  if (!started) {
    places.Give();
  }
  return started;
}

}  // namespace

void LivePlaces::Take() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return taken_ < most_; });
  ++taken_;
}

bool LivePlaces::TryTake() {
  std::lock_guard lock(mutex_);
  if (taken_ >= most_) {
    return false;
  }
  ++taken_;
  return true;
}

void LivePlaces::Give() {
  {
    std::lock_guard lock(mutex_);
    --taken_;
  }
  // Told once the lock is free, so that the starter woken does not wait for
  // it at once.
  freed_.notify_one();
}

int LivePlaces::Taken() {
  std::lock_guard lock(mutex_);
  return taken_;
}

bool StartWorkerThreadInPlace(LivePlaces& places, std::function<void()> work) {
  places.Take();
  return StartWorkerThreadInTakenPlace(places, std::move(work));
}

bool StartWorkerThreadInFreePlace(LivePlaces& places, std::function<void()> work) {
  return places.TryTake() && StartWorkerThreadInTakenPlace(places, std::move(work));
}

}  // namespace vexa
