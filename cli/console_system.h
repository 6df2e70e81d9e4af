// The operating system as the console program uses it: the signals that ask
// it to end, and whether a stream is a terminal. Its calls stay in this file
// and its source.
#pragma once

#include <cstdio>
#include <memory>
#include <stop_token>
#include <utility>

namespace vexa {

// Ctrl-C (SIGINT), SIGTERM and SIGHUP as a stop request instead of the
// abrupt end of the process, so that transfers stop and partial files go
// before the program exits.
class InterruptSignals {
 public:
  // Blocks the signals in this thread and every thread it starts from now
  // on, and waits for them on a thread of its own. Call it before any other
  // thread starts. When that thread cannot start, the signals keep their
  // usual effect and no stop is ever requested.
  static InterruptSignals Catch();

  // Stops when the first of the signals arrives.
  std::stop_token Token() const;
  // The number of the signal that arrived; 0 before one has.
  int Signal() const;

 private:
  struct Arrival;

  explicit InterruptSignals(std::shared_ptr<Arrival> arrival) : arrival_(std::move(arrival)) {}

  // Shared with the waiting thread, which may outlive the program's main.
  std::shared_ptr<Arrival> arrival_;
};

// True when `stream` is a terminal.
bool IsTerminal(std::FILE* stream);

}  // namespace vexa
