// Start-up and exit of the program around its main window.
#pragma once

#include <functional>

#include "app/main_window.h"

class QApplication;

namespace vexa {

// Shows the main window, runs the event loop until the window is closed and
// ends the program's work: window operations turn into no-ops, transfers and
// file writes stop, and the workers get a moment to leave. `shown` runs once
// the window is on screen. Returns the program's exit code.
int RunMainWindow(QApplication& application, MainWindowSetup setup,
                  const std::function<void(MainWindow&)>& shown = {});

// Ends the work of a closed window: its operations turn into no-ops,
// transfers and file writes stop, and the workers get a moment to leave.
// True when every worker has left; the window may then be destroyed either
// way.
bool EndWindowWork(MainWindow& window);

}  // namespace vexa
