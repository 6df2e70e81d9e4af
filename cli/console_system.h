// The operating system as the console program uses it: the signals that ask
// it to end, the console, and whether a stream is a terminal. Its calls stay
// in the sources for each system, console_system_posix.cpp and
// console_system_windows.cpp.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

namespace vexa {

// Ctrl-C (SIGINT), SIGTERM and SIGHUP as a stop request instead of the
// abrupt end of the process, so that transfers stop and partial files go
// before the program exits. On Windows: Ctrl-C and Ctrl-Break as SIGINT, the
// console's close, the user's logoff and the system's shutdown as SIGTERM.
class InterruptSignals {
 public:
  // How long the program may take to end after a signal. A reader at the
  // other end of a pipe that stops reading holds every writer of the output
  // for as long as it pleases; past this, `giveUp` runs and the process ends
  // at once.
  static constexpr std::chrono::milliseconds kGiveUpAfter{3000};

  // Blocks the signals in this thread and every thread it starts from now
  // on, and waits for them on a thread of its own. Call it before any other
  // thread starts. When that thread cannot start, the signals keep their
  // usual effect and no stop is ever requested. `giveUp` must do only what
  // needs no lock that a stuck writer may hold.
  static InterruptSignals Catch(std::function<void()> giveUp);

  // Stops when the first of the signals arrives.
  std::stop_token Token() const { return arrival_->stop.get_token(); }
  // The number of the signal that arrived; 0 before one has.
  int Signal() const { return arrival_->signal; }

 private:
  struct Arrival {
    std::stop_source stop;
    std::atomic<int> signal{0};
  };

  explicit InterruptSignals(std::shared_ptr<Arrival> arrival) : arrival_(std::move(arrival)) {}

  // Shared with the waiting thread, which may outlive the program's main.
  std::shared_ptr<Arrival> arrival_;
};

// Has the console take the program's output as it is written: UTF-8, and
// the escape sequences that redraw the progress line. For start-up.
void PrepareConsole();

// True when `stream` is a terminal.
bool IsTerminal(std::FILE* stream);

}  // namespace vexa
