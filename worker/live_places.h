// A bound on the workers of one kind that are at work at once: a starter
// takes a place before it starts a worker, and the worker gives it back at
// its end. Workers beyond the bound would only wait for a host or a window
// anyway, while their threads cost memory and the system's work.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace vexa {

class LivePlaces {
 public:
  explicit LivePlaces(int most) : most_(most) {}
  LivePlaces(const LivePlaces&) = delete;
  LivePlaces& operator=(const LivePlaces&) = delete;

  // Waits until a place is free, and takes it.
  void Take();
  // Takes a place if one is free now; false when none is.
  bool TryTake();
  void Give();
  // How many places are taken now.
  int Taken();

 private:
  const int most_;
  std::mutex mutex_;
  std::condition_variable freed_;
  int taken_ = 0;
};

// Waits for one of `places`, then runs `work` on a new worker thread that
// gives the place back when it ends, however it ends. False, with the place
// given back and `work` never run, when no thread could be started. The
// places must outlive every worker started on them.
bool StartWorkerThreadInPlace(LivePlaces& places, std::function<void()> work);

// The same when one of `places` is free now; false, with `work` never run,
// when none is or no thread could be started.
bool StartWorkerThreadInFreePlace(LivePlaces& places, std::function<void()> work);

}  // namespace vexa
