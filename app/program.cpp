/*
 * Shows the main window, runs Qt's event loop until it returns, then stops the window's operations
 * and the workers before the window is destroyed.
 */
#include "app/program.h"

#include <QApplication>

#include <memory>

#include "app/gui_thread_window.h"
#include "app/quit_signals.h"
#include "download/stop_work.h"

namespace vexa {

int RunMainWindow(QApplication& application, MainWindowSetup setup,
                  const std::function<void(MainWindow&)>& shown) {
  auto window = std::make_unique<MainWindow>(std::move(setup));
  window->show();
  CloseOnQuitSignals(*window);
  if (shown) {
    shown(*window);
  }
  application.exec();
  // The result is ignored because the window is destroyed either way.
  EndWindowWork(*window);
  window.reset();
  return 0;
}

bool EndWindowWork(MainWindow& window) {
  window.Operations().Stop();
  return StopWork();
}

}  // namespace vexa
