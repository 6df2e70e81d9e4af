// Whether a transfer keeps to the slowest pace the client allows. Internal
// to the HTTP client.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vexa {

// Judges a transfer window by window, the first starting at the first look:
// each window must move at least `bytesPerSecond` times its length in bytes.
// Bursts within a window count as much as a steady flow.
class TransferPace {
 public:
  using Clock = std::chrono::steady_clock;

  TransferPace(std::chrono::seconds window, std::uint64_t bytesPerSecond);

  // `moved`: the bytes the transfer has moved by `now`, which never goes
  // back. False once a window has ended that moved too few.
  bool KeepsUp(std::uint64_t moved, Clock::time_point now);

 private:
  Clock::duration window_;
  std::uint64_t leastPerWindow_;
  std::optional<Clock::time_point> windowStart_;
  std::uint64_t movedAtWindowStart_ = 0;
};

}  // namespace vexa
