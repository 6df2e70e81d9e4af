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

}  // namespace

void LivePlaces::Take() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return taken_ < most_; });
  ++taken_;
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
  const bool started = StartWorkerThread([&places, work = std::move(work)] {
    const HeldPlace place(places);
    work();
  });
  if (!started) {
    places.Give();
  }
  return started;
}

}  // namespace vexa
