// The end of a front end's work, once its window operations have stopped, as
// closing the window or an interrupt from the terminal asks for it.
#pragma once

#include <chrono>

namespace vexa {

// How long the end waits for workers that are still running. Stopped
// transfers and window calls end at once, so they normally leave within
// milliseconds; the rest are left to the end of the process.
inline constexpr std::chrono::milliseconds kWorkerGrace{1500};

// For good: running transfers and file writes stop, files being written are
// removed, and the workers get up to kWorkerGrace to leave. True when every
// worker has left.
bool StopWork();

}  // namespace vexa
