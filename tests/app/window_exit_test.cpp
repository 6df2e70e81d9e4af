// Closing the window while downloads run. The stop it makes is final for
// the process, so this test has a program of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/gui_thread_window.h"
#include "app/program.h"
#include "tests/app/window_driver.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_http_server.h"
#include "worker/worker_thread.h"

namespace vexa {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

TEST(WindowExitTest, ClosingDuringDownloadsEndsEveryWorkerAndLeavesNoFile) {
  // Every picture sends half its bytes and then nothing more.
  TestHttpServer site([](const RecordedRequest&) {
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", std::string(100000, 'j'));
    reply.end = BodyEnd::Stall;
    reply.sentBytes = 50000;
    return reply;
  });
  const ScratchDirectory scratch("vexa-exit");
  const fs::path& program = scratch.Path();
  auto window = std::make_unique<MainWindow>(
      MainWindowSetup{"http://www.vexa.example", site.Url("/"), program});
  window->show();
  std::vector<PictureRow> rows;
  for (int i = 1; i <= 40; ++i) {
    rows.push_back({"t" + std::to_string(i), site.Url("/p/" + std::to_string(i) + ".jpg"), "1", "1"});
  }
  window->Operations().AppendPictures(window->Operations().ClearPictures(), std::move(rows));
  Find<QPushButton>(*window, "下载图片")->click();
  // Four pictures of the host are under way, the others wait their turn.
  ProcessEventsUntil([&] { return site.Requests().size() >= 4; });

  window->close();
  // How long the workers take to leave depends on the machine; that they
  // all leave, and what they leave behind, does not.
  EndWindowWork(*window);
  window.reset();
  ASSERT_TRUE(WaitForWorkerThreads(std::chrono::minutes(10)));
  EXPECT_TRUE(fs::is_directory(program / "图集"));
  EXPECT_TRUE(RegularFiles(program).empty());
}

}  // namespace
}  // namespace vexa
