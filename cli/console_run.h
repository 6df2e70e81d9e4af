// One run of the console program: the query on the address, the rows or
// their download, and the exit status.
#pragma once

#include "cli/command_line.h"
#include "cli/console_system.h"

namespace vexa {

// Exit statuses.
inline constexpr int kExitDone = 0;    // every row listed, and saved if asked
// A row was not saved, the work could not start, or its results could not be
// written.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsageOrNoRows = 2;
// A run ended by a signal exits with this and the signal's number, as
// shells report a program ended by one: 130 for Ctrl-C.
inline constexpr int kExitSignalBase = 128;

// Runs the query of `options` as its button does, waits until every worker
// it started has ended, then prints the rows, or downloads them all and
// prints each row's status as its download ends. On an interrupt it stops as
// closing the window does: transfers and file writes stop, partial files go,
// nothing more is printed. For the program's thread, once the HTTP client is
// set up.
int RunConsole(const ConsoleOptions& options, const InterruptSignals& interrupt);

}  // namespace vexa
