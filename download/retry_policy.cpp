/*
 * Decides whether a failed download is worth retrying and how long to wait first; 429 and 503 also
 * mark the host overloaded. A wait uses the host's Retry-After when given, else doubling backoff
 * scaled by jitter, counted in a process-wide adjustable second.
 */
#include "download/retry_policy.h"

#include <algorithm>
#include <atomic>
#include <random>

namespace vexa {
namespace {

// Held as an atomic microsecond count so that download threads read a whole value.
std::atomic<std::chrono::microseconds::rep>& RetrySecondCount() {
  static std::atomic<std::chrono::microseconds::rep> count{
      std::chrono::microseconds(std::chrono::seconds(1)).count()};
  return count;
}

}  // namespace

bool MayPassLater(const DownloadResult& answer, FileFailure file) {
  if (file != FileFailure::None) {
    return false;
  }
  // A transport failure decides at once; only a clean exchange goes on to its status.
  switch (answer.failure) {
    case DownloadFailure::Refused:
    case DownloadFailure::NoAnswer:
    case DownloadFailure::Reset:
    case DownloadFailure::CutShort:
    case DownloadFailure::TimedOut:
      return true;
    case DownloadFailure::None:
      break;
    default:
      return false;
  }
  switch (answer.status) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
      return true;
    default:
      return false;
  }
}

bool HostOverloaded(const DownloadResult& answer) {
  return answer.failure == DownloadFailure::None && (answer.status == 429 || answer.status == 503);
}

std::optional<RetryClock::duration> RetryWait(const DownloadResult& answer, int retry,
                                              double randomFactor) {
  const std::chrono::microseconds second = RetrySecond();
  if (answer.retryAfter) {
    if (*answer.retryAfter > kMostRetryAfter) {
      return std::nullopt;
    }
    return second * answer.retryAfter->count();
  }
  // Retry 3 gives 1 << 2 = 4 seconds, and a factor of 0.75 makes the wait 3 of RetrySecond;
  // retries outside 1 to kMostRetries are clamped first.
  const long long doubled = std::chrono::seconds(kFirstRetryWait).count()
                            << (std::clamp(retry, 1, kMostRetries) - 1);
  return std::chrono::duration_cast<RetryClock::duration>(
      second * (static_cast<double>(doubled) * randomFactor));
}

double RetryJitter() {
  // Seeded once per thread, so no lock is shared.
  thread_local std::mt19937 random{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.5, 1.0)(random);
}

void SetRetrySecond(std::chrono::microseconds second) { RetrySecondCount() = second.count(); }

std::chrono::microseconds RetrySecond() { return std::chrono::microseconds(RetrySecondCount()); }

}  // namespace vexa
