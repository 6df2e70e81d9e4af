// The whole program closed while 500 downloads and 20 queries are under way:
// it exits with code 0 and leaves no file behind.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_directory.h"
#include "tests/support/test_http_server.h"

extern char** environ;

namespace vexa {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Every answer sends part of its body and then waits for the client to go.
ScriptedReply Stalling(const RecordedRequest&) {
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", std::string(200000, 'x'));
  reply.end = BodyEnd::Stall;
  reply.sentBytes = 1000;
  return reply;
}

TEST(ExitUnderLoadTest, TheProgramExitsCleanlyWithWorkInFlight) {
  TestHttpServer site(Stalling);
  const ScratchDirectory scratch("vexa-busy-exit");
  const fs::path& program = scratch.Path();

  int toChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  const std::string origin = site.Url("");
  const std::string directory = program.string();
  const char* path = VEXA_BUSY_PROGRAM;
  char* const args[] = {const_cast<char*>(path), const_cast<char*>(origin.c_str()),
                        const_cast<char*>(directory.c_str()), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, path, &actions, nullptr, args, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);

  // The latest query's album page and four pictures of the host are under
  // way; each query has ended the page fetch of the one before.
  while (site.MaxConcurrentRequests() < 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto closed = std::chrono::steady_clock::now();
  ASSERT_EQ(write(toChild[1], "\n", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const auto took = std::chrono::steady_clock::now() - closed;
  close(toChild[1]);
  RecordProperty("exit_ms", static_cast<int>(
                                std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(RegularFiles(program).empty());
}

// Workers that are still running when `main` returns, having called on the
// window from their threads before, end while the process exits: every run
// ends with code 0, never a signal or a sanitizer's report.
TEST(ExitUnderLoadTest, WorkersThatOutliveTheGracePeriodEndCleanly) {
  constexpr int kRuns = 20;
  constexpr int kAtOnce = 4;
  for (int first = 0; first < kRuns; first += kAtOnce) {
    std::vector<pid_t> children;
    for (int run = first; run < first + kAtOnce; ++run) {
      const char* path = VEXA_LATE_WORKER_PROGRAM;
      char* const args[] = {const_cast<char*>(path), nullptr};
      pid_t child = 0;
      ASSERT_EQ(posix_spawn(&child, path, nullptr, nullptr, args, environ), 0);
      children.push_back(child);
    }
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
  }
}

}  // namespace
}  // namespace vexa
