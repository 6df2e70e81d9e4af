/*
 * Reads this process's thread and descriptor counts from /proc/self, and polls a condition until
 * it holds.
 */
#include "tests/support/process_counts.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace vexa::testing_support {

int ThreadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) {
      // Skips the eight characters of "Threads:"; atoi then skips the whitespace before the
      // number.
      return std::atoi(line.c_str() + 8);
    }
  }
  return -1;
}

long DescriptorCount() {
  namespace fs = std::filesystem;
  return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

bool Eventually(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) {
      return false;
    }
    // Looks again every millisecond, for up to five minutes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vexa::testing_support
