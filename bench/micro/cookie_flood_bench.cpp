// A picture host that sets 50 new cookies with every picture must cost the
// downloads little more than one that sets none. Each repetition downloads
// 1,000 pictures from one of two named hosts, four at a time as the host's
// places allow; the loopback server stands in for both as the proxy of the
// environment, so that each host keeps its own cookies. The cookies stay in
// the process's store from one repetition to the next. Pictures of 20 KiB
// and of 200 KiB, the size of the download comparison's thousand pictures.
// Compare the medians:
//   build/default/bench/micro/cookie_flood_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/micro/median_summary.h"
#include "http/file_download.h"
#include "http/http_client.h"
#include "tests/support/test_http_server.h"

namespace {

using vexa::testing_support::RecordedRequest;
using vexa::testing_support::Reply;
using vexa::testing_support::ScriptedReply;
using vexa::testing_support::TestHttpServer;

constexpr int kDownloads = 1000;
constexpr int kCookiesPerPicture = 50;
constexpr int kThreads = 4;  // the places a host grants downloads
constexpr std::size_t kPictureSizesKiB[] = {20, 200};
constexpr double kTargetRatio = 2;

constexpr const char* kFloodHost = "http://flood.example";
constexpr const char* kPlainHost = "http://plain.example";

// Answers every picture with `kib` KiB; those of the flood host come with
// cookies whose names no earlier answer used.
ScriptedReply Picture(const RecordedRequest& request, std::size_t kib) {
  static std::atomic<long> pictures{0};
  ScriptedReply reply = Reply("HTTP/1.0 200 OK", std::string(kib * 1024, 'p'));
  if (request.Target().starts_with(kFloodHost)) {
    const std::string picture = std::to_string(pictures++);
    for (int i = 0; i < kCookiesPerPicture; ++i) {
      reply.headerLines.push_back("Set-Cookie: p" + picture + "c" + std::to_string(i) +
                                  "=value; Path=/");
    }
  }
  return reply;
}

// Downloads every picture from `host` through a fresh server, whose
// connection threads end with it.
void DownloadAll(benchmark::State& state, const char* host, std::size_t kib) {
  const TestHttpServer server(
      [kib](const RecordedRequest& request) { return Picture(request, kib); });
  setenv("http_proxy", ("http://" + server.Origin()).c_str(), 1);
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::atomic<int> complete{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i = next++; i < kDownloads; i = next++) {
          const std::string url = std::string(host) + "/" + std::to_string(i) + ".jpg";
          complete += vexa::DownloadWholeFile(url).complete ? 1 : 0;
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    if (complete != kDownloads) {
      state.SkipWithError("a download failed");
    }
  }
}

std::string Name(const char* host, std::size_t kib) {
  return std::string(host == kFloodHost ? "Flood" : "Plain") + std::to_string(kib) + "KiB";
}

}  // namespace

int main(int argc, char** argv) {
  vexa::InitHttpClient();
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  for (const std::size_t kib : kPictureSizesKiB) {
    for (const char* host : {kFloodHost, kPlainHost}) {
      benchmark::RegisterBenchmark(Name(host, kib).c_str(), DownloadAll, host, kib)
          ->Iterations(1)
          ->ReportAggregatesOnly(true)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  // Interleaved at random, so that a load on the machine that drifts during
  // the run favours no host.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> arguments = {argv[0], interleave};
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  const auto medians =
      vexa::bench::RunForMedians(static_cast<int>(arguments.size()), arguments.data());
  for (const std::size_t kib : kPictureSizesKiB) {
    const auto floodMedian = medians.find(Name(kFloodHost, kib));
    const auto plainMedian = medians.find(Name(kPlainHost, kib));
    // A filter may have left a pair out.
    if (floodMedian == medians.end() || plainMedian == medians.end()) {
      continue;
    }
    const double flood = floodMedian->second;
    const double plain = plainMedian->second;
    std::printf(
        "%d downloads of %zu KiB: %d new cookies per picture %.0f ms, none %.0f ms, "
        "ratio %.2f (target <= %.0f)\n",
        kDownloads, kib, kCookiesPerPicture, flood, plain, flood / plain, kTargetRatio);
  }
  return 0;
}
