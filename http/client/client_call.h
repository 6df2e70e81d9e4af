// Counts the calls that are inside the HTTP client, so that program exit can
// wait for them to leave. Internal to the HTTP client.
#pragma once

#include <chrono>

namespace vexa {

// Counts one call in from construction to destruction. A call declares it
// before anything else, so that it is the last thing the call lets go of.
class ClientCall {
 public:
  ClientCall();
  ~ClientCall();
  ClientCall(const ClientCall&) = delete;
  ClientCall& operator=(const ClientCall&) = delete;

  // False once the client is stopping: the call then gives its empty result
  // without touching the network.
  bool Admitted() const { return admitted_; }

 private:
  bool admitted_ = false;
};

// True once no call is inside; waits at most `timeout` for the last one to
// leave.
bool WaitForClientCallsToLeave(std::chrono::milliseconds timeout);

}  // namespace vexa
