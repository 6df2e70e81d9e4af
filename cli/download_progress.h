// The progress line of a download on a terminal, and the thread that draws
// it a few times a second while the download runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace vexa {

// How often the progress line is drawn: often enough to look alive, seldom
// enough to cost nothing.
inline constexpr std::chrono::milliseconds kProgressInterval{250};

struct ProgressFigures {
  int rows = 0;
  int saved = 0;
  int failed = 0;
  std::uint64_t bytes = 0;  // of the pictures saved so far
  std::chrono::duration<double> elapsed{0};
};

// "12/36 rows, 11 saved, 1 failed, 1.2 MiB, 300.5 KiB/s"
std::string ProgressLine(const ProgressFigures& figures);

// The line that ends a download: "200 rows, 126 saved, 74 failed: 40
// reset, 20 http 503, 14 cut short", the reasons by `failures`, the
// commonest first and those as common in the order of their names.
std::string ClosingLine(int rows, int saved, const std::map<std::string, int>& failures);

// A byte count in the largest binary unit that leaves it at least 1, with one
// decimal beyond bytes: "512 B", "1.5 KiB", "12.0 MiB".
std::string ByteSize(double bytes);

// Calls `draw` every kProgressInterval on a thread of its own, from its
// making to its end.
class ProgressTicker {
 public:
  explicit ProgressTicker(std::function<void()> draw);

 private:
  std::jthread thread_;
};

}  // namespace vexa
