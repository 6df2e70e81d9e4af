/*
 * Runs a program as a child process through posix_spawn, with its standard output on a pipe and
 * its standard error on either a pipe or a new pseudo-terminal. The parent keeps only the reading
 * ends. Wait polls both ends until each reaches its end, then reaps the child. EndsWithin reaps
 * without reading and stores the status in status_, which Wait then uses instead of waiting again.
 * The destructor kills and reaps a child that Wait never handled. RunForked runs a function in a
 * forked copy of the process and turns how the copy ended into a number.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

// Passed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace vexa::testing_support {
namespace {

// The reading end and the child's end of a new pipe, or of a new terminal
// whose other side the child gets.
struct Channel {
  int parent = -1;
  int child = -1;
};

Channel OpenPipe() {
  int ends[2];
  // O_CLOEXEC keeps both ends out of any other program spawned meanwhile; the child still gets its
  // end, because the dup2 copy onto standard output does not carry the flag.
  if (pipe2(ends, O_CLOEXEC) != 0) {
    std::abort();
  }
  return {ends[0], ends[1]};
}

Channel OpenTerminal() {
  // O_NOCTTY stops the new terminal from becoming this process's controlling terminal.
  const int controller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) {
    std::abort();
  }
  const int terminal = open(ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) {
    std::abort();
  }
  return {controller, terminal};
}

// Appends what `fd` has to `text`; false at its end. A terminal whose other
// side has closed reports EIO instead of an end.
bool ReadSome(int fd, std::string& text) {
  char buffer[16384];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  // EINTR keeps the stream open for another try; a zero read, EIO or any other error counts as the
  // end.
  return got < 0 && errno == EINTR;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& directory, ErrorStream err) {
  const Channel out = OpenPipe();
  const Channel error = err == ErrorStream::Pipe ? OpenPipe() : OpenTerminal();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out.child, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error.child, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends, or its own open copies would keep each stream from ever
  // reaching its end after the child exits.
  close(out.child);
  close(error.child);
  if (spawned != 0) {
    std::abort();
  }
  out_ = out.parent;
  err_ = error.parent;
}

ChildProcess::~ChildProcess() {
  if (!waited_) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

void ChildProcess::Signal(int signal) const { kill(pid_, signal); }

std::size_t ChildProcess::UnreadOutput() const {
  int unread = 0;
  ioctl(out_, FIONREAD, &unread);
  return static_cast<std::size_t>(unread);
}

std::size_t ChildProcess::OutputCapacity() const {
  return static_cast<std::size_t>(fcntl(out_, F_GETPIPE_SZ));
}

bool ChildProcess::EndsWithin(std::chrono::seconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  // Once status_ holds a value the loop is skipped, so a later call returns true at once.
  while (!status_ && std::chrono::steady_clock::now() < giveUp) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return status_.has_value();
}

ChildOutcome ChildProcess::Wait() {
  waited_ = true;
  ChildOutcome outcome;
  pollfd streams[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  std::string* texts[2] = {&outcome.out, &outcome.err};
  int open = 2;
  while (open > 0) {
    // A failed poll, such as one cut short by a signal, is simply retried.
    if (poll(streams, 2, -1) < 0) {
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // revents also reports hang-ups, so a closed writer leads to the zero read or EIO that ends
      // the stream.
      if (streams[i].fd >= 0 && streams[i].revents != 0 && !ReadSome(streams[i].fd, *texts[i])) {
        close(streams[i].fd);
        streams[i].fd = -1;
        --open;
      }
    }
  }
  // When EndsWithin has already reaped the child, its stored status is used and waitpid is
  // skipped, since the child can no longer be waited for.
  int status = status_.value_or(0);
  while (!status_ && waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit sets exitCode; a fatal signal leaves it at -1 and sets signal instead.
  if (WIFEXITED(status)) {
    outcome.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory, ErrorStream err) {
  return ChildProcess(program, arguments, directory, err).Wait();
}

int RunForked(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) {
    std::abort();
  }
  if (pid == 0) {
    // A body that throws is reported as 255.
    int result = 255;
    try {
      result = body();
    } catch (...) {
    }
    // Straight out: the copy's test framework and exit handlers are the
    // parent's to run.
    _exit(result);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A copy ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vexa::testing_support
