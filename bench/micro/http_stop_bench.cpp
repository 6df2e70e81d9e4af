// How soon the HTTP client is empty after StopHttpClient, with calls in every
// state a stop can meet: bodies stalled, calls waiting for a place at their
// host, a TLS handshake and a connection that no one answers. The program's
// exit has two seconds for it; the target is well under one. The stop lasts
// for the rest of a process, so each run is a process of its own:
//   build/default/bench/micro/http_stop_bench
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "http/file_download.h"
#include "http/http_client.h"
#include "http/http_request.h"
#include "tests/support/test_http_server.h"
#include "tests/support/unanswered_port.h"

namespace {

using namespace std::chrono_literals;
using namespace vexa::testing_support;

constexpr int kRuns = 10;

// Milliseconds from the stop to the last call leaving; negative when they
// had not all left after ten seconds.
double StopWithCallsInFlight() {
  vexa::InitHttpClient();
  TestHttpServer server([](const RecordedRequest&) { return EndingEarly(BodyEnd::Stall, 2); });
  TestHttpServer handshake([](const RecordedRequest&) { return Reply("HTTP/1.1 200 OK", ""); });
  const UnansweredPort unanswered;
  std::vector<std::future<void>> calls;
  const auto start = [&](auto call) { calls.push_back(std::async(std::launch::async, call)); };
  for (int i = 0; i < 10; ++i) {  // two run, the others wait for a place
    start([&] { vexa::HttpRequest(server.Url("/page")); });
    start([&] { vexa::DownloadWholeFile(server.Url("/picture.jpg")); });
  }
  start([&] { vexa::HttpRequest("https://" + handshake.Origin() + "/"); });
  start([&] { vexa::HttpRequest("http://127.0.0.1:" + std::to_string(unanswered.Port()) + "/"); });
  while (server.Requests().size() < 6 || handshake.AcceptedConnections() < 1 ||
         !ConnectingTo(unanswered.Port())) {
    std::this_thread::sleep_for(1ms);
  }
  const auto stopped = std::chrono::steady_clock::now();
  vexa::StopHttpClient();
  const bool left = vexa::WaitForHttpCallsToLeave(10s);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - stopped;
  return left ? took.count() : -1;
}

// Runs one measurement in a child process and reads its figure back.
double MeasureInAChild() {
  int channel[2];
  if (pipe(channel) != 0) {
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    const double figure = StopWithCallsInFlight();
    static_cast<void>(write(channel[1], &figure, sizeof figure));
    _exit(0);
  }
  close(channel[1]);
  double figure = -1;
  if (child < 0 || read(channel[0], &figure, sizeof figure) != sizeof figure) {
    figure = -1;
  }
  close(channel[0]);
  waitpid(child, nullptr, 0);
  return figure;
}

}  // namespace

int main() {
  // No thread exists yet in this process, so forking it is safe.
  std::vector<double> figures;
  for (int run = 0; run < kRuns; ++run) {
    figures.push_back(MeasureInAChild());
  }
  std::sort(figures.begin(), figures.end());
  if (figures.front() < 0) {
    std::printf("some calls were still inside ten seconds after the stop\n");
    return 1;
  }
  std::printf(
      "stop to last call out, %d runs of 22 calls: median %.1f ms, worst %.1f ms "
      "(target < 1000 ms; exit budget 2000 ms)\n",
      kRuns, figures[kRuns / 2], figures.back());
  return 0;
}
