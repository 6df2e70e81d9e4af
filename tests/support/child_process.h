// A program run by a test as a process of its own, with its standard output
// and standard error captured: on pipes, or standard error on a terminal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexa::testing_support {

struct ChildOutcome {
  int exitCode = -1;  // -1 when a signal ended the process
  int signal = 0;     // the signal that ended it, if one did
  std::string out;
  std::string err;
};

enum class ErrorStream { Pipe, Terminal };

class ChildProcess {
 public:
  // Starts `program` with `arguments` in `directory`; the test program
  // aborts when it cannot, since no test could go on without it.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& directory, ErrorStream err = ErrorStream::Pipe);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Signal(int signal) const;
  // Bytes of standard output written and not read yet, and how many its
  // pipe holds: when they are within a page of each other, the next line
  // written waits for a reader.
  std::size_t UnreadOutput() const;
  std::size_t OutputCapacity() const;
  // Whether the process ends within `limit`, its output left unread.
  bool EndsWithin(std::chrono::seconds limit);
  // Reads both streams to their end and waits for the process to end.
  ChildOutcome Wait();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool waited_ = false;
  std::optional<int> status_;  // once the process was waited for
};

// Runs `program` to its end in `directory`.
ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory, ErrorStream err = ErrorStream::Pipe);

// Runs `body` in a copy of this process and gives what it returns (0 to
// 255), or -1 when a signal ended the copy: for set-ups that last as long as
// the process that makes them, such as another user's identity or a filter
// of system calls. For a test program that has no other thread running.
int RunForked(const std::function<int()>& body);

}  // namespace vexa::testing_support
