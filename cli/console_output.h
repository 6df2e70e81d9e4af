// The console's two streams, shared by the workers and the program's own
// thread: result lines go to standard output, notes to standard error, each
// whole. On a terminal, standard error also holds one progress line, drawn
// over in place and moved out of the way of every other line.
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace vexa {

class ConsoleOutput {
 public:
  // `showProgress` when the errors' stream is a terminal that a line can be
  // drawn over.
  ConsoleOutput(std::ostream& out, std::ostream& err, bool showProgress);

  bool ShowsProgress() const { return showProgress_; }

  // One line of results, UTF-8, handed on at once for a reader at the
  // other end of a pipe.
  void Line(std::string_view utf8);
  // True once a line of results could not be written (a full disk, a
  // closed pipe): the run must not then report success.
  bool LinesLost();
  // One line for the user, UTF-8.
  void Note(std::string_view utf8);
  // Draws `utf8` as the progress line, over the one drawn before; nothing
  // unless progress is shown.
  void Progress(std::string_view utf8);
  // Leaves the progress line drawn last, if any, behind a line break.
  void EndProgress();

 private:
  // Takes the progress line off the terminal, for another line to take its
  // place; the next Progress draws it again below.
  void EraseProgress();

  std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
  const bool showProgress_;
  bool progressDrawn_ = false;
  bool linesLost_ = false;
};

}  // namespace vexa
