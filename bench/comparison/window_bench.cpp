// The real window on the offscreen platform, as a user drives it:
//  - listing: from the click on 查询相册 to the last row of an album page
//    (10,000 entries on the generated site);
//  - download: from the click on 下载全部 to the last row marked, for an
//    album of pictures (1,000 of 200 KiB on the generated site), and for a
//    large list (10,000 of 20 KiB);
//  - collection: from the click on 查询图集 to the moment the list is final,
//    that is when every query worker has ended (a user page of 20 albums of
//    50 entries on the generated site);
//  - responsiveness: the longest gap between the ticks of a 10 ms timer on
//    the window's thread during each of them;
//  - the most descriptors open at one of those ticks during each of them;
//  - the peak memory of the process.
// The process runs under the soft limit on open files that desktops usually
// set (1,024), as the program would were it unable to raise it.
// With no address options it serves a generated site itself. Against another
// server (the download comparison runs it against nginx) only the figures
// whose address is given run: --list-album, --download-album,
// --large-list-album and --user-page,
// with --picture-base as the picture host, --out as the program directory
// whose download folder the pictures land in, --runs for the repetitions of
// listing and collection (a download runs once), --numbered to check
// "异形字" and --raw to print one line of figures per run instead of a table.
#include <QApplication>
#include <QCheckBox>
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
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "bench/comparison/site_shape.h"
#include "http/certificate_trust.h"
#include "http/http_client.h"
#include "tests/app/window_driver.h"
#include "tests/support/scratch_directory.h"
#include "sample/site_pages.h"
#include "tests/support/test_http_server.h"

namespace {

using namespace vexa;
using namespace vexa::bench;
using namespace vexa::testing_support;
using namespace vexa::sample;
namespace fs = std::filesystem;

struct Options {
  std::string listAlbum;
  std::string downloadAlbum;
  std::string largeListAlbum;
  std::string userPage;
  std::string pictureBase;
  fs::path out;
  int runs = 5;
  bool numbered = false;
  bool raw = false;
};

Options ReadOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--numbered" || name == "--raw") {
      (name == "--raw" ? options.raw : options.numbered) = true;
      continue;
    }
    if (i + 1 == argc) {
      break;
    }
    const std::string value = argv[++i];
    if (name == "--list-album") {
      options.listAlbum = value;
    } else if (name == "--download-album") {
      options.downloadAlbum = value;
    } else if (name == "--large-list-album") {
      options.largeListAlbum = value;
    } else if (name == "--user-page") {
      options.userPage = value;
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

// The generated site: /works/list (10,000 entries), /works/download (1,000
// entries, whose pictures it serves below /pictures/2019/d/), /works/large
// (10,000 entries, below /pictures/2019/n/), /users/collection and the 20
// albums /works/c1 ... that the user page links to.
class GeneratedSite {
 public:
  GeneratedSite()
      : pages_{{"/works/list", AlbumPage("bench 列表", NumberedEntries("2019/l", kListedEntries))},
               {"/works/download",
                AlbumPage("bench 下载", NumberedEntries("2019/d", kSmallPictures))},
               {"/works/large",
                AlbumPage("bench 大列表", NumberedEntries("2019/n", kManyPictures))}},
        collectionAlbum_(
            AlbumPage("bench 图集", NumberedEntries("2019/c", kEntriesPerCollectionAlbum))),
        server_([this](const RecordedRequest& request) { return Answer(request.Target()); }) {
    // Written before the first request can arrive: it needs the server's port.
    std::vector<std::string> links;
    for (int i = 1; i <= kCollectionAlbums; ++i) {
      links.push_back(server_.Url("/works/c" + std::to_string(i)));
    }
    pages_["/users/collection"] = UserPage("bench", links);
  }

  std::string Url(std::string_view path) const { return server_.Url(path); }

 private:
  ScriptedReply Answer(const std::string& target) const {
    if (!target.starts_with("/pictures/")) {
      const auto page = pages_.find(target);
      return Reply("HTTP/1.1 200 OK", page == pages_.end() ? collectionAlbum_ : page->second);
    }
    const std::size_t slash = target.rfind('/');
    const std::size_t size =
        target.starts_with("/pictures/2019/n/") ? kManyPictureBytes : kSmallPictureBytes;
    ScriptedReply reply =
        Reply("HTTP/1.0 200 OK", PictureBytes(std::atoi(target.c_str() + slash + 1), size));
    reply.headerLines.push_back("Content-Type: image/jpeg");
    reply.close = true;
    return reply;
  }

  std::map<std::string, std::string> pages_;
  const std::string collectionAlbum_;
  TestHttpServer server_;
};

// The soft limit on open files of a usual desktop session.
constexpr rlim_t kDesktopOpenFiles = 1024;

long DescriptorCount() {
  return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

// At every tick of a 10 ms timer on the window's thread: the longest gap
// between ticks, and the most descriptors open.
class TickMeter {
 public:
  TickMeter() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longestGap_ = std::max(longestGap_, clock_.restart());
      mostDescriptors_ = std::max(mostDescriptors_, DescriptorCount());
    });
  }
  void Start() {
    longestGap_ = 0;
    mostDescriptors_ = DescriptorCount();
    clock_.start();
    timer_.start(10);
  }
  void Stop() { timer_.stop(); }
  qint64 LongestGap() const { return longestGap_; }
  long MostDescriptors() const { return mostDescriptors_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longestGap_ = 0;
  long mostDescriptors_ = 0;
};

// The process's own use of the machine so far.
rusage ProcessUsage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage;
}

// Milliseconds of processor time, user and system, of all the process's threads.
double CpuMs(const rusage& usage) {
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One measured run: milliseconds from the click until done, the processor
// time the process used meanwhile, the longest GUI gap, the most descriptors
// open, the rows the list then shows and, for a download, how many of them
// read "下载成功".
struct Run {
  double ms = 0;
  double cpuMs = 0;
  qint64 gapMs = 0;
  long peakDescriptors = 0;
  int rows = 0;
  std::optional<int> saved;
};

// The window and the controls that the runs drive.
class Driver {
 public:
  explicit Driver(MainWindow& window)
      : window_(window),
        resultCount_(StatusParts(window)[1]),
        albumQuery_(Find<QPushButton>(window, "查询相册")),
        collectionQuery_(Find<QPushButton>(window, "查询图集")),
        download_(Find<QPushButton>(window, "下载图片")) {}

  // Lists `album`, done when the result count is written after the rows.
  Run List(const std::string& album) {
    resultCount_->clear();
    Find<QLineEdit>(window_, "编辑框1")->setText(QString::fromStdString(album));
    return Measure(albumQuery_,
                   [&] { ProcessEventsUntil([&] { return !resultCount_->text().isEmpty(); }); });
  }

  // Downloads every listed row, done when each row's status is written.
  Run DownloadAll() {
    const int rows = ShownRows(window_);
    // Rows are marked in any order; the first unmarked one only moves on.
    int firstUnmarked = 0;
    Run run = Measure(download_, [&] {
      ProcessEventsUntil([&] {
        while (firstUnmarked < rows && !ShownCell(window_, firstUnmarked, 4).empty()) {
          ++firstUnmarked;
        }
        return firstUnmarked == rows;
      });
    });
    ProcessEventsUntilWorkersEnd(window_);
    run.saved = 0;
    for (int row = 0; row < rows; ++row) {
      *run.saved += ShownCell(window_, row, 4) == "下载成功" ? 1 : 0;
    }
    return run;
  }

  // Queries the collection of `userPage`, done when no query worker is left.
  Run Collect(const std::string& userPage) {
    Find<QLineEdit>(window_, "编辑框2")->setText(QString::fromStdString(userPage));
    return Measure(collectionQuery_, [&] { ProcessEventsUntilWorkersEnd(window_); });
  }

 private:
  // Clicks `button` and times `untilDone`, which serves the window's events
  // until the figure ends.
  Run Measure(QPushButton* button, const std::function<void()>& untilDone) {
    Run run;
    ticks_.Start();
    const double cpuBefore = CpuMs(ProcessUsage());
    QElapsedTimer clock;
    clock.start();
    button->click();
    untilDone();
    run.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    run.cpuMs = CpuMs(ProcessUsage()) - cpuBefore;
    ticks_.Stop();
    run.gapMs = ticks_.LongestGap();
    run.peakDescriptors = ticks_.MostDescriptors();
    run.rows = ShownRows(window_);
    return run;
  }

  MainWindow& window_;
  QLabel* const resultCount_;
  QPushButton* const albumQuery_;
  QPushButton* const collectionQuery_;
  QPushButton* const download_;
  TickMeter ticks_;
};

struct Figure {
  const char* name;
  std::vector<Run> runs;
};

// " saved=N" for a download, nothing otherwise.
std::string SavedNote(const Run& run) {
  return run.saved ? " saved=" + std::to_string(*run.saved) : "";
}

void PrintRaw(const Figure& figure) {
  for (const Run& run : figure.runs) {
    std::printf("%s ms=%.3f cpu_ms=%.1f gap_ms=%lld peak_fds=%ld rows=%d%s\n", figure.name, run.ms,
                run.cpuMs, static_cast<long long>(run.gapMs), run.peakDescriptors, run.rows,
                SavedNote(run).c_str());
  }
}

void PrintRow(const Figure& figure) {
  if (figure.runs.empty()) {
    return;
  }
  std::vector<double> times;
  qint64 gap = 0;
  long descriptors = 0;
  for (const Run& run : figure.runs) {
    times.push_back(run.ms);
    gap = std::max(gap, run.gapMs);
    descriptors = std::max(descriptors, run.peakDescriptors);
  }
  std::sort(times.begin(), times.end());
  const Run& last = figure.runs.back();
  std::printf("%-12s %10.1f %10.1f %10.1f   rows=%d%s longest_gui_gap_ms=%lld peak_fds=%ld\n",
              figure.name, times[times.size() / 2], times.front(), times.back(), last.rows,
              SavedNote(last).c_str(), static_cast<long long>(gap), descriptors);
}

}  // namespace

int main(int argc, char** argv) {
  rlimit openFiles{};
  if (getrlimit(RLIMIT_NOFILE, &openFiles) == 0) {
    openFiles.rlim_cur = std::min(kDesktopOpenFiles, openFiles.rlim_max);
    setrlimit(RLIMIT_NOFILE, &openFiles);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Options options = ReadOptions(argc, argv);
  QApplication application(argc, argv);
  InitHttpClient();
  // As the program does: the bundle the environment names is trusted.
  SetHttpTrust(TrustFromProcessEnvironment().trust);
  std::unique_ptr<GeneratedSite> site;
  if (options.listAlbum.empty() && options.downloadAlbum.empty() &&
      options.largeListAlbum.empty() && options.userPage.empty()) {
    site = std::make_unique<GeneratedSite>();
    options.listAlbum = site->Url("/works/list");
    options.downloadAlbum = site->Url("/works/download");
    options.largeListAlbum = site->Url("/works/large");
    options.userPage = site->Url("/users/collection");
    options.pictureBase = site->Url("/pictures/");
  }
  std::optional<ScratchDirectory> scratch;
  if (options.out.empty()) {
    options.out = scratch.emplace("vexa-window-bench").Path();
  }

  MainWindow window({"http://bench.example", options.pictureBase, options.out});
  window.show();
  Find<QCheckBox>(window, "选择框1")->setChecked(options.numbered);
  Driver driver(window);
  Figure listing{"listing", {}};
  Figure download{"download", {}};
  Figure largeList{"large-list", {}};
  Figure collection{"collection", {}};
  for (int run = 0; run < options.runs && !options.listAlbum.empty(); ++run) {
    listing.runs.push_back(driver.List(options.listAlbum));
  }
  if (!options.downloadAlbum.empty()) {
    driver.List(options.downloadAlbum);
    download.runs.push_back(driver.DownloadAll());
  }
  if (!options.largeListAlbum.empty()) {
    driver.List(options.largeListAlbum);
    largeList.runs.push_back(driver.DownloadAll());
  }
  // Last: a collection query renames the download folder after its author.
  for (int run = 0; run < options.runs && !options.userPage.empty(); ++run) {
    collection.runs.push_back(driver.Collect(options.userPage));
  }

  if (options.raw) {
    for (const Figure* figure : {&listing, &download, &largeList, &collection}) {
      PrintRaw(*figure);
    }
    std::printf("process peak_rss_kib=%ld\n", ProcessUsage().ru_maxrss);
  } else {
    std::printf("%-12s %10s %10s %10s\n", "window (ms)", "median", "min", "max");
    for (const Figure* figure : {&listing, &download, &largeList, &collection}) {
      PrintRow(*figure);
    }
    std::printf("peak RSS %ld MB\n", ProcessUsage().ru_maxrss / 1024);
  }
  const auto everyRowSaved = [](const Figure& figure) {
    return std::all_of(figure.runs.begin(), figure.runs.end(),
                       [](const Run& run) { return *run.saved == run.rows; });
  };
  const bool allSaved = everyRowSaved(download) && everyRowSaved(largeList);
  return allSaved ? 0 : 1;
}
