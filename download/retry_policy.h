// Which failed downloads are tried again, and how long a row waits first.
#pragma once

#include <chrono>
#include <optional>

#include "download/failure_reason.h"
#include "http/file_download.h"

namespace vexa {

// The longest Retry-After a row waits for: a host that asks for longer
// fails the row at once.
inline constexpr std::chrono::seconds kMostRetryAfter{60};

// The wait before the first try again when the host names none; each later
// one waits twice as long, each times a random factor between 0.5 and 1.
inline constexpr std::chrono::seconds kFirstRetryWait{1};

// The most tries after the first that a run may ask for.
inline constexpr int kMostRetries = 10;

using RetryClock = std::chrono::steady_clock;

// Whether a download that ended so may pass when tried again: no answer, a
// connection that broke off or stalled, a body cut short, or the statuses
// 408, 429, 500, 502, 503 and 504. Nothing the file system refused.
bool MayPassLater(const DownloadResult& answer, FileFailure file);

// Whether the host's answer says it is overloaded (429 or 503), which holds
// back its other rows too.
bool HostOverloaded(const DownloadResult& answer);

// How long a row waits before its try number `retry` + 1 (1 for the first
// try again): the answer's Retry-After where it gave one, else
// kFirstRetryWait doubled for each earlier retry, times `randomFactor`
// (between 0.5 and 1). None when the Retry-After is longer than
// kMostRetryAfter. Every second of it lasts RetrySecond().
std::optional<RetryClock::duration> RetryWait(const DownloadResult& answer, int retry,
                                              double randomFactor);

// A random factor between 0.5 and 1 for RetryWait, so that rows that failed
// together do not come back together.
double RetryJitter();

// How long one second of the waits between tries lasts: a second, unless a
// test shortens it. Set only while no download runs.
void SetRetrySecond(std::chrono::microseconds second);
std::chrono::microseconds RetrySecond();

}  // namespace vexa
