/*
 * Judges a transfer's pace window by window: the first call opens a window, and the first call
 * after a window ends checks its byte count against the least allowed, then opens the next window
 * at that call's time.
 */
#include "http/transfer/transfer_pace.h"

namespace vexa {

TransferPace::TransferPace(std::chrono::seconds window, std::uint64_t bytesPerSecond)
    : window_(window),
      leastPerWindow_(bytesPerSecond * static_cast<std::uint64_t>(window.count())) {}

bool TransferPace::KeepsUp(std::uint64_t moved, Clock::time_point now) {
  if (!windowStart_) {
    windowStart_ = now;
    movedAtWindowStart_ = moved;
    return true;
  }
  if (now - *windowStart_ < window_) {
    return true;
  }
  // With a 10-second window at 100 bytes a second, a window that moved 999 bytes fails.
  if (moved - movedAtWindowStart_ < leastPerWindow_) {
    return false;
  }
  windowStart_ = now;
  movedAtWindowStart_ = moved;
  return true;
}

}  // namespace vexa
