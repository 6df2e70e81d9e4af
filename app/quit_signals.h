// Closing the window when the system asks the program to end (SIGTERM at
// logout, SIGINT from a terminal, SIGHUP), so that the program's exit runs
// as after a click on the window's close button.
#pragma once

class QWidget;

namespace vexa {

// From now on a quit signal closes `window`, on the window's thread.
void CloseOnQuitSignals(QWidget& window);

}  // namespace vexa
