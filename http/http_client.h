// Process-wide set-up, time-outs and shut-down of the HTTP client. What the
// client keeps for the whole process is never destroyed, so that detached
// workers still inside it while the process exits find it intact.
#pragma once

#include <chrono>
#include <cstdint>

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

bool HttpClientStopping();

// True once no call is inside HttpRequest or DownloadWholeFile; waits at most
// `timeout` for the last one to leave. After StopHttpClient, so that the
// program's exit can give its workers a moment to leave.
bool WaitForHttpCallsToLeave(std::chrono::milliseconds timeout);

// How long a transfer may take to connect, and how long it may go without
// receiving a byte, before it ends. The defaults are those of the system
// service the design relied on; tests shorten them. Once connected, a
// transfer must also move at least kSlowestBytesPerSecond on average over
// each `slowWindow`, or it ends: a server that sends a byte now and then
// never stalls, yet must not hold a place at its host for ever.
// A connection kept open for the next request to its host is closed once
// it has gone `keptIdle` unused.
struct HttpTimeouts {
  std::chrono::seconds connect{60};
  std::chrono::seconds stall{30};
  std::chrono::seconds slowWindow{60};
  std::chrono::seconds keptIdle{60};
};

inline constexpr std::uint64_t kSlowestBytesPerSecond = 1024;

// The most body bytes a download takes, redirects' bodies included: a
// picture that announces more ends at once, one that sends more ends at that
// byte, both incomplete, so that an endless body cannot fill the disk.
inline constexpr std::uint64_t kMostPictureBytes = std::uint64_t{1} << 30;

// How many times the bytes that a download's coded body has sent so far its
// decoded bytes may come to: enough for a picture of one flat colour in gzip
// or deflate, which cannot compress much past a thousandfold (zstd and br
// can, and such a picture fails there), while a small answer that decodes
// to a gibibyte ends after its first few mebibytes.
inline constexpr std::uint64_t kMostDecodedRatio = 4096;

void SetHttpTimeouts(HttpTimeouts timeouts);
HttpTimeouts CurrentHttpTimeouts();

}  // namespace vexa
