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

// On a place already held: starts the worker of the next job of `jobs`,
// which passes the place on in turn, or gives the place back. False when no
// job was left.
bool PassPlaceOn(LivePlaces& places, const std::shared_ptr<const JobSource>& jobs) {
  bool jobsLeft = false;
  try {
    while (std::function<void()> job = (*jobs)()) {
      if (StartWorkerThread([&places, jobs, job = std::move(job)] {
            try {
              job();
            } catch (...) {
              // The job's own failure; the jobs after it still run.
            }
            PassPlaceOn(places, jobs);
          })) {
        return true;
      }
    }
  } catch (...) {
    // Memory ran out for the next job: whoever takes the place next goes on
    // with the job after.
    jobsLeft = true;
  }
  places.Give();
  return jobsLeft;
}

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

bool StartWorkerChainInPlace(LivePlaces& places, std::shared_ptr<const JobSource> jobs) {
  places.Take();
  return PassPlaceOn(places, jobs);
}

}  // namespace vexa
