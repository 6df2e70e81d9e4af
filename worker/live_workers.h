// A bound on the workers of one kind that are at work at once: a starter
// counts a worker in before it starts it, and the worker counts itself out
// at its end. Workers beyond the bound would only wait for a host or a
// window anyway, while their threads cost memory and the system's work.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace vexa {

class LiveWorkers {
 public:
  explicit LiveWorkers(int most) : most_(most) {}
  LiveWorkers(const LiveWorkers&) = delete;
  LiveWorkers& operator=(const LiveWorkers&) = delete;

  // Waits until fewer than the bound are counted in, and counts one in.
  void CountIn();
  // Counts one in if fewer than the bound are now; false when not.
  bool TryCountIn();
  void CountOut();
  // How many are counted in now.
  int Counted();

 private:
  const int most_;
  std::mutex mutex_;
  std::condition_variable freed_;
  int counted_ = 0;
};

// Waits until `workers` has room for one more, then runs `work` on a new
// worker thread counted in there, which counts itself out when it ends,
// however it ends. False, with the worker counted out and `work` never
// run, when no thread could be started. `workers` must outlive every worker
// started on it.
bool StartLiveWorker(LiveWorkers& workers, std::function<void()> work);

// The same when `workers` has room now; false, with `work` never run, when
// it has none or no thread could be started.
bool TryStartLiveWorker(LiveWorkers& workers, std::function<void()> work);

}  // namespace vexa
