// Peak resident memory of one album query (the page fetched and converted,
// the entry and title searches, every entry's groups read) over album pages of
// 10 MB and 30 MB served from loopback, divided by the size of the page. Each
// query runs in a fresh process of this program, so that nothing an earlier
// query left behind counts; that process reports its resident memory before
// the query and its peak during it.
//   build/default/bench/micro/page_memory_bench
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "gallery/page_fetch.h"
#include "gallery/page_patterns.h"
#include "regex/regex_object.h"
#include "tests/support/album_pages.h"
#include "tests/support/test_http_server.h"
#include "text/page_conversion.h"

namespace vexa {
namespace {

using testing_support::EntryLinesPage;
using testing_support::Reply;
using testing_support::TestHttpServer;

constexpr std::size_t kMegabyte = 1000 * 1000;
constexpr std::size_t kPageSizes[] = {10 * kMegabyte, 30 * kMegabyte};
// An album page holds about one entry per 70 bytes; these lines add a few
// Chinese characters to each.
constexpr std::size_t kBytesPerEntry = 100;
constexpr double kTargetRatio = 4;
constexpr std::string_view kQueryFlag = "--query";

// An album page in UTF-8, as the site serves it: a title heading and one
// entry per line, `ansiSize` bytes in code page 936.
std::string AlbumPageUtf8(std::size_t ansiSize) {
  const std::string title = "<h2 class=\"title\">\xD7\xF7\xD5\xDF \xCF\xE0\xB2\xE1</h2>\n";
  const int entries = static_cast<int>(ansiSize / kBytesPerEntry);
  return AnsiToUtf8(title + EntryLinesPage(entries, ansiSize - title.size()));
}

// An album page of about `size` bytes in UTF-8: its Chinese characters take
// a byte more there than in code page 936.
std::string AlbumPageOfSize(std::size_t size) {
  const std::size_t sample = 100 * kBytesPerEntry;
  return AlbumPageUtf8(size * sample / AlbumPageUtf8(sample).size());
}

// The value of a "Vm...:  N kB" line of this process's status, in bytes.
std::size_t StatusBytes(std::string_view name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name) && line[name.size()] == ':') {
      return std::stoul(line.substr(name.size() + 1)) * 1024;
    }
  }
  return 0;
}

// What the album query does with its page, the rows' cells read but not kept;
// gives the number of entries found.
int AlbumQuery(std::string_view address) {
  RegexObject entries;
  RegexObject title;
  const Text page = FetchPage(address);
  entries.Search(EntryPattern, page, false, true);
  title.Search(TitlePattern, page, false, true);
  std::size_t cellBytes = 0;
  for (int i = 1; i <= entries.MatchCount(); ++i) {
    cellBytes += title.SubMatchText(1, 1).size();
    for (int group = 1; group <= 3; ++group) {
      cellBytes += entries.SubMatchText(i, group).size();
    }
  }
  return cellBytes > 0 ? entries.MatchCount() : 0;
}

// The child's part: one query of a small page first, so that what the first
// query of a process sets up once (libcurl, the conversion tables) is in the
// starting figure, then the measured query on a thread of its own, as a
// worker runs it. Prints the resident bytes before, the peak, and the entries.
int MeasureQuery(const std::string& warmUpAddress, const std::string& address) {
  AlbumQuery(warmUpAddress);
  const std::size_t before = StatusBytes("VmRSS");
  // Brings the recorded peak down to the present, so the warm-up's is gone.
  std::ofstream("/proc/self/clear_refs") << "5";
  int entries = 0;
  std::thread([&] { entries = AlbumQuery(address); }).join();
  std::printf("%zu %zu %d\n", before, StatusBytes("VmHWM"), entries);
  return 0;
}

struct Measurement {
  std::size_t before = 0;
  std::size_t peak = 0;
  int entries = 0;
};

// Runs this program on the page at `address` in a fresh process.
Measurement MeasureInChild(const std::string& warmUpAddress, const std::string& address) {
  const std::string command = std::filesystem::read_symlink("/proc/self/exe").string() + " " +
                              std::string(kQueryFlag) + " " + warmUpAddress + " " + address;
  const std::unique_ptr<FILE, int (*)(FILE*)> child(popen(command.c_str(), "r"), pclose);
  Measurement measured;
  if (!child || std::fscanf(child.get(), "%zu %zu %d", &measured.before, &measured.peak,
                            &measured.entries) != 3) {
    return {};
  }
  return measured;
}

}  // namespace
}  // namespace vexa

int main(int argc, char** argv) {
  using namespace vexa;
  if (argc == 4 && argv[1] == kQueryFlag) {
    return MeasureQuery(argv[2], argv[3]);
  }
  // The arguments that the other benchmarks take mean nothing here.
  for (const std::size_t size : kPageSizes) {
    const std::string page = AlbumPageOfSize(size);
    const std::string small = AlbumPageUtf8(kBytesPerEntry * 10);
    TestHttpServer server([&](const testing_support::RecordedRequest& request) {
      return Reply("HTTP/1.1 200 OK", request.Target() == "/album" ? page : small);
    });
    const Measurement measured = MeasureInChild(server.Url("/small"), server.Url("/album"));
    if (measured.entries == 0) {
      std::fprintf(stderr, "the query of the %zu-byte page found no entries\n", page.size());
      return 1;
    }
    const double ratio =
        static_cast<double>(measured.peak - measured.before) / static_cast<double>(page.size());
    std::printf(
        "album page of %.1f MB, %d entries: peak %.1f MB over %.1f MB before the query, "
        "%.2f x the page (target <= %.0f)\n",
        static_cast<double>(page.size()) / kMegabyte, measured.entries,
        static_cast<double>(measured.peak - measured.before) / kMegabyte,
        static_cast<double>(measured.before) / kMegabyte, ratio, kTargetRatio);
  }
  return 0;
}
