/*
 * Serializes writes from several threads to the two streams under one mutex. Before a result line
 * or a note is written, any progress line drawn on standard error is cleared. Progress redraws
 * over the same terminal line by returning to its start. A result line that fails to write sets a
 * flag that stays set.
 */
#include "cli/console_output.h"

namespace vexa {
namespace {

// Back to the start of the line, and the line cleared to its end.
constexpr std::string_view kClearLine = "\r\x1b[K";

}  // namespace

ConsoleOutput::ConsoleOutput(std::ostream& out, std::ostream& err, bool showProgress)
    : out_(out), err_(err), showProgress_(showProgress) {}

void ConsoleOutput::Line(std::string_view utf8) {
  std::lock_guard lock(mutex_);
  EraseProgress();
  out_ << utf8 << '\n' << std::flush;
  // This flag is sticky, so a later successful write never clears an earlier failure.
  linesLost_ = linesLost_ || out_.fail();
}

bool ConsoleOutput::LinesLost() {
  std::lock_guard lock(mutex_);
  return linesLost_;
}

void ConsoleOutput::Note(std::string_view utf8) {
  std::lock_guard lock(mutex_);
  EraseProgress();
  err_ << utf8 << '\n' << std::flush;
}

void ConsoleOutput::Progress(std::string_view utf8) {
  if (!showProgress_) {
    return;
  }
  std::lock_guard lock(mutex_);
  err_ << kClearLine << utf8 << std::flush;
  progressDrawn_ = true;
}

void ConsoleOutput::EndProgress() {
  std::lock_guard lock(mutex_);
  if (progressDrawn_) {
    err_ << '\n' << std::flush;
    progressDrawn_ = false;
  }
}

void ConsoleOutput::EraseProgress() {
  if (progressDrawn_) {
    err_ << kClearLine << std::flush;
    progressDrawn_ = false;
  }
}

}  // namespace vexa
