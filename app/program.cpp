#include "app/program.h"

#include <QApplication>

#include <chrono>
#include <memory>

#include "app/gui_thread_window.h"
#include "app/quit_signals.h"
#include "download/file_system.h"
#include "http/http_client.h"
#include "worker/worker_thread.h"

namespace vexa {
namespace {

// How long the exit waits for workers that are still running. Stopped
// transfers and window calls end at once, so they normally leave within
// milliseconds; the rest are left to the end of the process.
constexpr std::chrono::milliseconds kWorkerGrace{1500};

}  // namespace

int RunMainWindow(QApplication& application, MainWindowSetup setup,
                  const std::function<void(MainWindow&)>& shown) {
  auto window = std::make_unique<MainWindow>(std::move(setup));
  window->show();
  CloseOnQuitSignals(*window);
  if (shown) {
    shown(*window);
  }
  application.exec();
  EndWindowWork(*window);
  window.reset();
  return 0;
}

bool EndWindowWork(MainWindow& window) {
  window.Operations().Stop();
  StopHttpClient();
  StopWritingFiles();
  return WaitForWorkerThreads(kWorkerGrace);
}

}  // namespace vexa
