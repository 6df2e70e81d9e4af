#include "cli/console_system.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "cli/console_run.h"

namespace vexa {

namespace {

sigset_t QuitSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int quit : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&signals, quit);
  }
  return signals;
}

}  // namespace

InterruptSignals InterruptSignals::Catch(std::function<void()> giveUp) {
  auto arrival = std::make_shared<Arrival>();
  const sigset_t signals = QuitSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    std::thread([arrival, signals, giveUp = std::move(giveUp)] {
      int signal = 0;
      if (sigwait(&signals, &signal) != 0) {
        return;
      }
      arrival->signal = signal;
      arrival->stop.request_stop();
      // The program normally ends long before; this thread ends with it.
      std::this_thread::sleep_for(kGiveUpAfter);
      giveUp();
      ::_exit(kExitSignalBase + signal);
    }).detach();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
  return InterruptSignals(std::move(arrival));
}

// Terminals here take UTF-8 and the escape sequences as they are.
void PrepareConsole() {}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

}  // namespace vexa
