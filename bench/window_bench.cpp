// The real window on the offscreen platform, as a user drives it:
//  - listing: from the click on 查询相册 to the last row of a 10,000-entry
//    album page (median and range over several runs);
//  - download: from the click on 下载全部 to the last row marked, for an
//    album of 1,000 pictures of 200 KiB, with the peak memory of the process;
//  - responsiveness: the longest gap between the ticks of a 10 ms timer on
//    the window's thread during each of the two.
// With no options it serves generated pages and pictures itself; with
// --list-album, --download-album and --picture-base it uses another server
// (the comparison script runs it against nginx) and --out names the program
// directory whose download folder the pictures land in.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "gallery/worker_thread.h"
#include "http/http_client.h"
#include "tests/app/window_driver.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/site_pages.h"
#include "tests/support/test_http_server.h"

namespace {

using namespace vexa;
using namespace vexa::testing_support;
namespace fs = std::filesystem;

constexpr int kListedEntries = 10000;
constexpr int kDownloadedPictures = 1000;
constexpr std::size_t kPictureBytes = 200 * 1024;

struct Options {
  std::string listAlbum;
  std::string downloadAlbum;
  std::string pictureBase;
  fs::path out;
  int runs = 5;
};

Options ReadOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--list-album") {
      options.listAlbum = value;
    } else if (name == "--download-album") {
      options.downloadAlbum = value;
    } else if (name == "--picture-base") {
      options.pictureBase = value;
    } else if (name == "--out") {
      options.out = value;
    } else if (name == "--runs") {
      options.runs = std::max(1, std::atoi(value.c_str()));
    }
  }
  return options;
}

std::vector<AlbumEntry> Entries(const std::string& folder, int count) {
  std::vector<AlbumEntry> entries;
  for (int i = 1; i <= count; ++i) {
    entries.push_back({folder + "/" + std::to_string(i) + ".jpg", 1080, 720});
  }
  return entries;
}

// Serves /works/list (10,000 entries), /works/download (1,000 entries) and
// the pictures of the latter below /pictures/.
std::unique_ptr<TestHttpServer> ServeGeneratedSite() {
  static const std::string listPage = AlbumPage("bench 列表", Entries("2019/l", kListedEntries));
  static const std::string downloadPage =
      AlbumPage("bench 下载", Entries("2019/d", kDownloadedPictures));
  return std::make_unique<TestHttpServer>([](const RecordedRequest& request) {
    const std::string target = request.Target();
    if (target == "/works/list" || target == "/works/download") {
      return Reply("HTTP/1.1 200 OK", target == "/works/list" ? listPage : downloadPage);
    }
    const std::size_t slash = target.rfind('/');
    ScriptedReply reply = Reply("HTTP/1.0 200 OK", PictureBytes(std::atoi(target.c_str() + slash + 1), kPictureBytes));
    reply.headerLines.push_back("Content-Type: image/jpeg");
    reply.close = true;
    return reply;
  });
}

// The longest gap between ticks of a 10 ms timer on the window's thread.
class GapMeter {
 public:
  GapMeter() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.restart());
    });
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    timer_.start(10);
  }
  qint64 Stop() {
    timer_.stop();
    return longest_;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

// Clicks `button` and returns the milliseconds until `done` holds.
double TimeUntil(QPushButton* button, const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  button->click();
  ProcessEventsUntil(done);
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

struct Figures {
  std::vector<double> times;
  qint64 longestGap = 0;
};

void PrintRow(const char* what, std::vector<double> times, const char* extra) {
  std::sort(times.begin(), times.end());
  std::printf("%-34s %10.1f %10.1f %10.1f   %s\n", what, times[times.size() / 2], times.front(),
              times.back(), extra);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Options options = ReadOptions(argc, argv);
  QApplication application(argc, argv);
  InitHttpClient();
  std::unique_ptr<TestHttpServer> server;
  if (options.listAlbum.empty()) {
    server = ServeGeneratedSite();
    options.listAlbum = server->Url("/works/list");
    options.downloadAlbum = server->Url("/works/download");
    options.pictureBase = server->Url("/pictures/");
  }
  std::optional<ScratchDirectory> scratch;
  if (options.out.empty()) {
    options.out = scratch.emplace("vexa-window-bench").Path();
  }

  MainWindow window({"http://bench.example", options.pictureBase, options.out});
  window.show();
  auto* address = Find<QLineEdit>(window, "编辑框1");
  auto* query = Find<QPushButton>(window, "查询相册");
  QLabel* count = StatusParts(window)[1];
  GapMeter gaps;

  const auto listAlbum = [&](const std::string& album) {
    count->clear();
    address->setText(QString::fromStdString(album));
    return TimeUntil(query, [&] { return !count->text().isEmpty(); });
  };

  Figures listing;
  for (int run = 0; run < options.runs; ++run) {
    gaps.Start();
    listing.times.push_back(listAlbum(options.listAlbum));
    listing.longestGap = std::max(listing.longestGap, gaps.Stop());
  }
  const int listedRows = ShownRows(window);

  listAlbum(options.downloadAlbum);
  const int rows = ShownRows(window);
  Figures download;
  gaps.Start();
  // Rows are marked in any order; the first unmarked one only moves on.
  int firstUnmarked = 0;
  download.times.push_back(TimeUntil(Find<QPushButton>(window, "下载图片"), [&] {
    while (firstUnmarked < rows && !ShownCell(window, firstUnmarked, 4).empty()) {
      ++firstUnmarked;
    }
    return firstUnmarked == rows;
  }));
  download.longestGap = gaps.Stop();
  WaitForWorkerThreads(std::chrono::minutes(10));
  int saved = 0;
  for (int row = 0; row < rows; ++row) {
    saved += ShownCell(window, row, 4) == "下载成功" ? 1 : 0;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  std::printf("%-34s %10s %10s %10s\n", "window figure (ms)", "median", "min", "max");
  char note[160];
  std::snprintf(note, sizeof note, "%d rows; longest GUI gap %lld ms (target <= 500 ms, gap < 50 ms)",
                listedRows, static_cast<long long>(listing.longestGap));
  PrintRow("click to last row, 10,000 entries", listing.times, note);
  std::snprintf(note, sizeof note,
                "%d of %d saved; longest GUI gap %lld ms (target < 50); peak RSS %ld MB", saved,
                rows, static_cast<long long>(download.longestGap), usage.ru_maxrss / 1024);
  PrintRow("download all, 1,000 x 200 KiB", download.times, note);
  return saved == rows ? 0 : 1;
}
