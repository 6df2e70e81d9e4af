#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "cli/console_run.h"
#include "cli/console_system.h"

namespace vexa {
namespace {

// What a console event does. The system calls the handler on threads of its
// own, even while the program ends, so this lives as long as the process.
std::function<void(int)>* onConsoleEvent = nullptr;

BOOL WINAPI HandleConsoleEvent(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  (*onConsoleEvent)(interrupt ? SIGINT : SIGTERM);
  return TRUE;
}

}  // namespace

InterruptSignals InterruptSignals::Catch(std::function<void()> giveUp) {
  auto arrival = std::make_shared<Arrival>();
  onConsoleEvent = new std::function<void(int)>([arrival, giveUp = std::move(giveUp)](int signal) {
    int none = 0;
    if (!arrival->signal.compare_exchange_strong(none, signal)) {
      // A later event finds the program already ending.
      return;
    }
    arrival->stop.request_stop();
    // The program normally ends long before. The system ends a closed
    // console's process soon after this returns, so it returns only once
    // the program has given up.
    std::this_thread::sleep_for(kGiveUpAfter);
    giveUp();
    std::_Exit(kExitSignalBase + signal);
  });
  ::SetConsoleCtrlHandler(HandleConsoleEvent, TRUE);
  return InterruptSignals(std::move(arrival));
}

void PrepareConsole() {
  ::SetConsoleOutputCP(CP_UTF8);
  for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE console = ::GetStdHandle(stream);
    DWORD mode = 0;
    if (::GetConsoleMode(console, &mode)) {
      ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  }
}

bool IsTerminal(std::FILE* stream) {
  // The C runtime's isatty also takes the NUL device for one.
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace vexa
