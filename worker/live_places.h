// A bound on the workers of one kind that are at work at once: a starter
// takes a place before it starts a worker, and the worker gives it back at
// its end, or hands it on to a worker it starts. Workers beyond the bound
// would only wait for a host or a window anyway, while their threads cost
// memory and the system's work.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vexa {

class LivePlaces {
 public:
  explicit LivePlaces(int most) : most_(most) {}
  LivePlaces(const LivePlaces&) = delete;
  LivePlaces& operator=(const LivePlaces&) = delete;

  // Waits until a place is free, and takes it.
  void Take();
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

// Jobs that several workers take, each job once: the next, or an empty
// function when none is left. Called from any thread.
using JobSource = std::function<std::function<void()>()>;

// Waits for one of `places`, then starts a worker on it for the next job of
// `jobs`. Each worker, once its job has run, however it ended, starts the
// worker of the next job in the place it holds instead of giving it back:
// a long run of jobs then costs no wake-up of a starter per job. The place
// goes back once `jobs` has none left, and when memory runs out for a job,
// which is then dropped like a job whose thread cannot be started. False,
// with the place given back, once `jobs` has no job left. The places must
// outlive every worker started on them.
bool StartWorkerChainInPlace(LivePlaces& places, std::shared_ptr<const JobSource> jobs);

}  // namespace vexa
