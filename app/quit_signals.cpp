#include "app/quit_signals.h"

#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vexa {
namespace {

// Written by the signal handler, read on the window's thread.
int quitPipe[2] = {-1, -1};

void NoteQuitSignal(int) {
  const int savedErrno = errno;
  const char byte = 'q';
  // Nothing else is safe in a signal handler; a full pipe already holds a
  // request.
  [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

void CloseOnQuitSignals(QWidget& window) {
  if (quitPipe[0] < 0 && ::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char drained[16];
    while (::read(quitPipe[0], drained, sizeof drained) > 0) {
    }
    window.close();
  });
  struct sigaction action {};
  action.sa_handler = NoteQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int quit : {SIGTERM, SIGINT, SIGHUP}) {
    sigaction(quit, &action, nullptr);
  }
}

}  // namespace vexa
