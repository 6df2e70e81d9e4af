#include "http/client/client_call.h"

#include <condition_variable>
#include <mutex>

#include "http/client/run_state.h"

namespace vexa {
namespace {

// The calls inside the client. Never destroyed: detached workers may still
// be inside when the process runs its exit handlers.
struct CallCount {
  std::mutex mutex;
  std::condition_variable allLeft;
  long inside = 0;
};

CallCount& Calls() {
  static auto* const calls = new CallCount;
  return *calls;
}

}  // namespace

ClientCall::ClientCall() {
  CallCount& calls = Calls();
  {
    const std::lock_guard lock(calls.mutex);
    ++calls.inside;
  }
  // Read after counting in: once a wait that followed the stop has found no
  // call inside, every call that comes later sees the stop.
  admitted_ = !HttpClientStopping();
}

ClientCall::~ClientCall() {
  CallCount& calls = Calls();
  const std::lock_guard lock(calls.mutex);
  if (--calls.inside == 0) {
    calls.allLeft.notify_all();
  }
}

bool WaitForClientCallsToLeave(std::chrono::milliseconds timeout) {
  CallCount& calls = Calls();
  std::unique_lock lock(calls.mutex);
  return calls.allLeft.wait_for(lock, timeout, [&] { return calls.inside == 0; });
}

}  // namespace vexa
