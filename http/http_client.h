// Process-wide set-up, time-outs and shut-down of the HTTP client. What the
// client keeps for the whole process is never destroyed, so that detached
// workers still inside it while the process exits find it intact.
#pragma once

#include <chrono>

#include "http/client/run_state.h"

namespace vexa {

// Initialises the HTTP library once and makes writes to a closed connection
// fail instead of raising SIGPIPE. Call it before starting any thread that
// makes requests. It starts a thread of its own, which closes idle kept
// connections: a program that leaves its signals to one thread blocks them
// before.
void InitHttpClient();

// For program exit, and for good: running transfers end at once, whether
// they are resolving, connecting, sending or waiting for bytes; calls waiting
// for a place at a host, and calls made later, give up at once with no result
// and without connecting. Kept connections close now, and those of the
// transfers that end.
void StopHttpClient();

// True once no call is inside HttpRequest or DownloadWholeFile; waits at most
// `timeout` for the last one to leave. After StopHttpClient, so that the
// program's exit can give its workers a moment to leave.
bool WaitForHttpCallsToLeave(std::chrono::milliseconds timeout);

}  // namespace vexa
