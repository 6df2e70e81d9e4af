// Worker threads: started detached, never joined, and counted while they run
// so that the program's exit can give them a moment to leave.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace vexa {

// Runs `work` on a new thread that is detached at once. False when no thread
// could be started; `work` then never runs.
bool StartWorkerThread(std::function<void()> work);

// Waits until no worker started here is still running, or until `timeout`
// has passed; true when none is running.
bool WaitForWorkerThreads(std::chrono::milliseconds timeout);

// Waits until no worker started here is still running, or until a stop is
// requested of `stop`; true when none is running.
bool WaitForWorkerThreads(std::stop_token stop);

}  // namespace vexa
