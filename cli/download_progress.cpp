#include "cli/download_progress.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

namespace vexa {

std::string ProgressLine(const ProgressFigures& figures) {
  const double seconds = figures.elapsed.count();
  const double rate = seconds > 0 ? static_cast<double>(figures.bytes) / seconds : 0;
  return std::to_string(figures.saved + figures.failed) + "/" + std::to_string(figures.rows) +
         " rows, " + std::to_string(figures.saved) + " saved, " + std::to_string(figures.failed) +
         " failed, " + ByteSize(static_cast<double>(figures.bytes)) + ", " + ByteSize(rate) + "/s";
}

std::string ClosingLine(int rows, int saved, const std::map<std::string, int>& failures) {
  std::vector<std::pair<std::string, int>> reasons(failures.begin(), failures.end());
  // Stable: reasons as common stay in the order of their names.
  std::stable_sort(reasons.begin(), reasons.end(),
                   [](const auto& one, const auto& other) { return one.second > other.second; });
  int failed = 0;
  std::string counts;
  for (const auto& [reason, count] : reasons) {
    failed += count;
    counts += (counts.empty() ? ": " : ", ") + std::to_string(count) + " " + reason;
  }
  return std::to_string(rows) + " rows, " + std::to_string(saved) + " saved, " +
         std::to_string(failed) + " failed" + counts;
}

std::string ByteSize(double bytes) {
  constexpr std::array<const char*, 5> kUnits = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  if (bytes < 1024) {
    return std::to_string(static_cast<long>(bytes)) + " B";
  }
  std::size_t unit = 0;
  bytes /= 1024;
  // Whatever one decimal would round up to 1024 is shown in the next unit.
  while (bytes >= 1023.95 && unit + 1 < kUnits.size()) {
    bytes /= 1024;
    ++unit;
  }
  char size[32];
  std::snprintf(size, sizeof size, "%.1f %s", bytes, kUnits[unit]);
  return size;
}

ProgressTicker::ProgressTicker(std::function<void()> draw)
    : thread_([draw = std::move(draw)](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        try {
          while (!wake.wait_for(lock, stop, kProgressInterval, [] { return false; }) &&
                 !stop.stop_requested()) {
            draw();
          }
        } catch (...) {
          // A line that cannot be made is no reason to end the program; the
          // progress line just stays as it was.
        }
      }) {}

}  // namespace vexa
