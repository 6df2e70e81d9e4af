// The real vexa-cli, run as a process against a loopback site: its lines,
// its files and its exit statuses.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sample/site_pages.h"
#include "tests/cli/json_object.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback.h"
#include "tests/support/process_counts.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_http_server.h"
#include "tests/support/tls_test_server.h"

namespace vexa {
namespace {

using namespace testing_support;
using sample::AlbumEntry;
using sample::AlbumPage;
using sample::NumberedEntries;
using sample::PictureBytes;
using sample::UserPage;
namespace fs = std::filesystem;

// VEXA_CLI_PROGRAM comes from the build and names the program under test.
const std::string kProgram = VEXA_CLI_PROGRAM;

// Splits on '\n' only, so a '\r' before it stays in the line. A final newline adds no empty line,
// but unterminated text at the end still counts: "a\nb\n" and "a\nb" both give {"a", "b"}, and ""
// gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start));
  }
  return lines;
}

// Sorting lets lines be compared where the program prints them in no fixed order.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The files below `folder` with their bytes, by their paths relative to it.
std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::path& file : RegularFiles(folder)) {
    files[fs::relative(file, folder).string()] = ReadFile(file);
  }
  return files;
}

// A loopback port where nothing listens: a connection is refused at once.
class RefusingPort {
 public:
  RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      // A constructor cannot report failure, so a socket that cannot be made or bound ends the
      // test run.
      std::abort();
    }
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { close(socket_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int Port() const { return port_; }

 private:
  int socket_;
  int port_ = 0;
};

// Albums of a few pictures each, a user page that links two of them, and
// the pictures below /pictures/; answers can be held back.
class CliSite {
 public:
  struct Album {
    std::string path;
    std::string title;  // UTF-8
    std::vector<AlbumEntry> entries;
  };

  static inline const std::string kAuthor = "山野 摄影";

  CliSite() : server_([this](const RecordedRequest& request) { return Answer(request); }) {
    // The server runs already, and its threads read the pages under the lock.
    std::lock_guard lock(mutex_);
    for (const Album& album : Albums()) {
      pages_[album.path] = AlbumPage("album " + album.title, album.entries);
    }
    // User 7 links the first two albums, "twins" links the two that share a title, and "nobody"
    // links none.
    pages_["/users/7"] = UserPage(kAuthor, {Url(Albums()[0].path), Url(Albums()[1].path)});
    pages_["/users/twins"] = UserPage(kAuthor, {Url(Albums()[3].path), Url(Albums()[4].path)});
    // A page with no album entries at all, for the refusal that a page lists nothing.
    pages_["/works/empty"] = "<html><body>no pictures here</body></html>";
    pages_["/users/nobody"] = UserPage(kAuthor, {});
  }

  // Every album, pictures numbered across all of them; the last picture of
  // the third album is missing, and the last two albums share a title.
  static const std::vector<Album>& Albums() {
    // Built once on first use, so references to its albums stay valid for the whole run.
    static const std::vector<Album> albums = {{"/works/1", "秋日山居", NumberedEntries("a", 3)},
                                              {"/works/2", "夏夜", NumberedEntries("b", 2)},
                                              {"/works/3", "冬雪", NumberedEntries("c", 2)},
                                              {"/works/4", "same", NumberedEntries("d", 1)},
                                              {"/works/5", "same", NumberedEntries("e", 1)}};
    return albums;
  }
  // Takes the path below /pictures/, so only that one picture draws a 404.
  static bool Missing(const std::string& picturePath) { return picturePath == "c/2.jpg"; }
  // The bytes of a picture, by its path below /pictures/.
  static std::string Picture(const std::string& picturePath) {
    // Deterministic within a run and different per path: the seed is the path's hash and the size
    // is 20000 plus the path's length, so a path of 7 characters gives 20007 bytes.
    return PictureBytes(static_cast<int>(std::hash<std::string>()(picturePath) % 100000),
                        20000 + picturePath.size());
  }

  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::string PictureBase() const { return Url("/pictures/"); }
  std::vector<RecordedRequest> Requests() const { return server_.Requests(); }

  // From now on, the first request of each path that begins with `prefix`
  // draws a 503 that asks for no wait.
  void FailFirst(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    failFirstPrefix_ = prefix;
    failedOnce_.clear();
  }

  // From now on, answers whose path begins with `prefix` send a few bytes and
  // the rest only once `resume` is ready.
  void Hold(const std::string& prefix, std::shared_future<void> resume) {
    std::lock_guard lock(mutex_);
    holdPrefix_ = prefix;
    resume_ = std::move(resume);
  }

 private:
  // Steps run in order and each may override the last: 404 by default, then a page, then a picture
  // with an image type unless it is missing, then a 503 on the first request of a matching path,
  // and finally a hold over whatever reply was chosen, a 503 included.
  ScriptedReply Answer(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const std::string target = request.Target();
    ScriptedReply reply = Reply("HTTP/1.1 404 Not Found", "");
    if (pages_.contains(target)) {
      reply = Reply("HTTP/1.1 200 OK", pages_.at(target));
    } else if (target.starts_with("/pictures/") && !Missing(target.substr(10))) {
      reply = Reply("HTTP/1.1 200 OK", Picture(target.substr(10)));
      reply.headerLines.push_back("Content-Type: image/jpeg");
    }
    // insert's second value is true only on the first request of a target, so each path fails
    // exactly once per FailFirst.
    if (!failFirstPrefix_.empty() && target.starts_with(failFirstPrefix_) &&
        failedOnce_.insert(target).second) {
      reply = Reply("HTTP/1.1 503 Service Unavailable", "busy");
      reply.headerLines.push_back("Retry-After: 0");
    }
    if (!holdPrefix_.empty() && target.starts_with(holdPrefix_)) {
      reply.end = BodyEnd::Hold;
      // The first 100 bytes go out at once, enough for a client to open its file; the rest waits
      // on resume_.
      reply.sentBytes = 100;
      reply.resume = resume_;
    }
    return reply;
  }

  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  std::string holdPrefix_;
  std::shared_future<void> resume_;
  std::string failFirstPrefix_;
  std::set<std::string> failedOnce_;
  // Declared last so it starts after the state Answer reads and is destroyed before it.
  TestHttpServer server_;
};

// The rows an album gives, as vexa-cli prints them.
std::vector<std::string> RowLines(const CliSite::Album& album, const std::string& base) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < album.entries.size(); ++i) {
    lines.push_back(album.title + std::to_string(i + 1) + "\t" + base + album.entries[i].path +
                    "\t1080\t720");
  }
  return lines;
}

// The lines of an album's download, each row with the status it ends with.
std::vector<std::string> StatusLines(const CliSite::Album& album, const std::string& base) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < album.entries.size(); ++i) {
    const std::string& path = album.entries[i].path;
    lines.push_back(album.title + std::to_string(i + 1) + "\t" + base + path + "\t" +
                    (CliSite::Missing(path) ? "下载失败\thttp 404" : "下载成功"));
  }
  return lines;
}

// The files an album's download saves into `folder`, named by title or by
// row number.
std::map<std::string, std::string> SavedFiles(const CliSite::Album& album,
                                              const std::string& folder, bool numbered,
                                              int firstRow = 1) {
  std::map<std::string, std::string> files;
  for (std::size_t i = 0; i < album.entries.size(); ++i) {
    const std::string& path = album.entries[i].path;
    if (!CliSite::Missing(path)) {
      const std::string name = numbered ? std::to_string(firstRow + static_cast<int>(i))
                                        : album.title + std::to_string(i + 1);
      files[folder + "/" + name + ".jpg"] = CliSite::Picture(path);
    }
  }
  return files;
}

// Each test gets its own site and its own empty scratch folder, so saved files and recorded
// requests never leak between tests.
class VexaCliTest : public testing::Test {
 protected:
  // Runs vexa-cli in the scratch folder with the site's picture base.
  ChildOutcome Run(std::vector<std::string> arguments, ErrorStream err = ErrorStream::Pipe) {
    // Appended after the caller's arguments, so every run fetches pictures from the loopback site.
    arguments.insert(arguments.end(), {"--picture-base", site_.PictureBase()});
    return RunChild(kProgram, arguments, work_.Path(), err);
  }
  std::string Url(const std::string& path) const { return site_.Url(path); }
  const CliSite::Album& AlbumAt(int index) const { return CliSite::Albums()[index]; }

  CliSite site_;
  const ScratchDirectory work_{"vexa-cli-work"};
};

TEST_F(VexaCliTest, AlbumListsItsRowsInOrderAndTheStatusTextsApart) {
  const ChildOutcome run = Run({"album", Url("/works/1")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Lines(run.out), RowLines(AlbumAt(0), site_.PictureBase()));
  // Status texts go to standard error and rows to standard output, which keeps the rows alone in
  // the output a script reads.
  EXPECT_EQ(run.err, "相册正常查询\n查询结果：共找到3张图片\n");
  EXPECT_TRUE(RegularFiles(work_.Path()).empty());
}

TEST_F(VexaCliTest, UserListsEveryLinkedAlbum) {
  const ChildOutcome run = Run({"user", Url("/users/7")});
  EXPECT_EQ(run.exitCode, 0);
  std::vector<std::string> expected = RowLines(AlbumAt(0), site_.PictureBase());
  const std::vector<std::string> second = RowLines(AlbumAt(1), site_.PictureBase());
  expected.insert(expected.end(), second.begin(), second.end());
  // The albums arrive in whatever order their pages come.
  EXPECT_EQ(Sorted(Lines(run.out)), Sorted(expected));
  EXPECT_TRUE(RegularFiles(work_.Path()).empty());
}

TEST_F(VexaCliTest, JsonLinesReadBackAsTheRowsFields) {
  const ChildOutcome run = Run({"album", Url("/works/2"), "--json"});
  EXPECT_EQ(run.exitCode, 0);
  const std::vector<std::string> lines = Lines(run.out);
  // Asserted first, since the loop indexes AlbumAt(1).entries by line.
  ASSERT_EQ(lines.size(), 2U);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(ParseJsonObject(lines[i]),
              (JsonObject{{"title", "夏夜" + std::to_string(i + 1)},
                          {"address", site_.PictureBase() + AlbumAt(1).entries[i].path},
                          {"width", "1080"},
                          {"height", "720"}}));
  }
}

TEST_F(VexaCliTest, UserDownloadSavesEveryPictureInTheAuthorsFolder) {
  // Neither folder exists beforehand, so the download must create the whole path.
  const fs::path into = work_.Path() / "new" / "folder";
  const ChildOutcome run = Run({"user", Url("/users/7"), "--download", "--into", into.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> statuses = StatusLines(AlbumAt(0), site_.PictureBase());
  const std::vector<std::string> second = StatusLines(AlbumAt(1), site_.PictureBase());
  statuses.insert(statuses.end(), second.begin(), second.end());
  EXPECT_EQ(Sorted(Lines(run.out)), Sorted(statuses));
  std::map<std::string, std::string> expected = SavedFiles(AlbumAt(0), CliSite::kAuthor, false);
  expected.merge(SavedFiles(AlbumAt(1), CliSite::kAuthor, false));
  EXPECT_TRUE(FilesBelow(into) == expected);
  // Counting every file in the scratch folder shows that no temporary or stray file was left
  // outside `into`.
  EXPECT_EQ(RegularFiles(work_.Path()).size(), expected.size());
}

TEST_F(VexaCliTest, AlbumsOfOneTitleKeepBothPictures) {
  const ChildOutcome run = Run({"user", Url("/users/twins"), "--download"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> statuses = StatusLines(AlbumAt(3), site_.PictureBase());
  const std::vector<std::string> second = StatusLines(AlbumAt(4), site_.PictureBase());
  statuses.insert(statuses.end(), second.begin(), second.end());
  EXPECT_EQ(Sorted(Lines(run.out)), Sorted(statuses));
  // Whichever album's row comes first keeps the plain name.
  std::vector<std::string> names;
  std::vector<std::string> pictures;
  for (const auto& [name, bytes] : FilesBelow(work_.Path())) {
    names.push_back(name);
    pictures.push_back(bytes);
  }
  const std::string folder = CliSite::kAuthor + "/";
  // Map order puts "same1 (2).jpg" first, because a space (0x20) sorts before a dot (0x2E).
  EXPECT_EQ(names, (std::vector<std::string>{folder + "same1 (2).jpg", folder + "same1.jpg"}));
  // Bytes are compared as sorted lists, since either album's picture may take the plain name.
  EXPECT_TRUE(Sorted(pictures) ==
              Sorted({CliSite::Picture(AlbumAt(3).entries[0].path),
                      CliSite::Picture(AlbumAt(4).entries[0].path)}));
}

// A run ended outright leaves its temporary files; the next download into
// their folder removes them, but not those of a run still writing, nor a
// file of the user's.
TEST_F(VexaCliTest, TemporaryFilesOfAKilledRunGoAtTheNextDownloadIntoTheirFolder) {
  std::promise<void> resume;
  // Holds only the pictures whose paths begin with a/, the first album's, so both runs of it hang
  // partway while other albums download freely.
  site_.Hold("/pictures/a/", resume.get_future().share());
  const fs::path into = work_.Path() / "into";
  const fs::path folder = into / "图集";
  fs::create_directories(folder);
  // Passes --picture-base itself, because these runs are started with ChildProcess rather than
  // Run.
  const std::vector<std::string> heldDownload = {
      "album", Url("/works/1"), "--download", "--into", into.string(), "--picture-base",
      site_.PictureBase()};
  const auto filesInFolder = [&] {
    const std::vector<fs::path> files = RegularFiles(folder);
    return std::set<fs::path>(files.begin(), files.end());
  };
  ChildProcess writing(kProgram, heldDownload, work_.Path());
  // Three files mean the held run has opened one temporary file for each picture.
  ASSERT_TRUE(Eventually([&] { return filesInFolder().size() == 3; }));
  const std::set<fs::path> written = filesInFolder();
  {
    // A second identical run adds three more temporary files; the scope ends before the next
    // download starts.
    ChildProcess killed(kProgram, heldDownload, work_.Path());
    ASSERT_TRUE(Eventually([&] { return filesInFolder().size() == 6; }));
    // SIGKILL cannot be caught, so the killed run leaves its temporary files behind.
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait().signal, SIGKILL);
  }
  ASSERT_EQ(filesInFolder().size(), 6U);
  // A .part file shaped like the program's own but written by the test; it must survive the
  // cleanup.
  const fs::path usersFile = folder / "vexa-0badf00d-1.part";
  std::ofstream(usersFile) << "the user's";

  // This download goes into the same folder, so it must remove only the killed run's three files.
  const ChildOutcome next = Run({"album", Url("/works/2"), "--download", "--into", into.string()});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  std::set<fs::path> expected = written;
  expected.insert(usersFile);
  for (const auto& [name, bytes] : SavedFiles(AlbumAt(1), "图集", false)) {
    // SavedFiles gives paths relative to `into`, so they are joined to it.
    expected.insert(into / name);
  }
  EXPECT_EQ(filesInFolder(), expected);

  // Releasing the held run shows it still completes and exits 0 after the cleanup left its files
  // alone.
  resume.set_value();
  EXPECT_EQ(writing.Wait().exitCode, 0);
}

TEST_F(VexaCliTest, NumberedDownloadNamesFilesByRowInTheCurrentFolder) {
  const ChildOutcome run = Run({"album", Url("/works/1"), "--download", "--numbered", "--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<JsonObject> statuses;
  for (const std::string& line : Lines(run.out)) {
    // A line that does not parse becomes an empty object, whose at() then throws and fails the
    // test.
    statuses.push_back(ParseJsonObject(line).value_or(JsonObject{}));
  }
  EXPECT_EQ(statuses.size(), 3U);
  for (const JsonObject& status : statuses) {
    EXPECT_EQ(status.at("status"), "下载成功");
    EXPECT_EQ(status.at("tries"), "1");
    EXPECT_FALSE(status.contains("reason"));
  }
  // With --numbered and no --into, the files go into the album's folder below the working folder,
  // named 1.jpg to 3.jpg.
  EXPECT_TRUE(FilesBelow(work_.Path()) == SavedFiles(AlbumAt(0), "图集", true));
}

TEST_F(VexaCliTest, ARowThatIsNotSavedMakesTheExitStatusOne) {
  const ChildOutcome run = Run({"album", Url("/works/3"), "--download"});
  // The third album's second picture draws a 404, so the run exits with 1 although the other
  // picture is saved.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Sorted(Lines(run.out)), Sorted(StatusLines(AlbumAt(2), site_.PictureBase())));
  EXPECT_TRUE(run.err.ends_with("\nvexa-cli: 2 rows, 1 saved, 1 failed: 1 http 404\n")) << run.err;
  EXPECT_TRUE(FilesBelow(work_.Path()) == SavedFiles(AlbumAt(2), "图集", false));
}

TEST_F(VexaCliTest, RetryTriesAgainWhatFailedInAWayThatMayPass) {
  site_.FailFirst("/pictures/");
  // Without --retry, each of the three pictures fails once with the 503 and stays failed.
  const ChildOutcome once = Run({"album", Url("/works/1"), "--download"});
  EXPECT_EQ(once.exitCode, 1);
  EXPECT_TRUE(once.err.ends_with("vexa-cli: 3 rows, 0 saved, 3 failed: 3 http 503\n")) << once.err;

  const fs::path into = work_.Path() / "again";
  // Re-armed, so the second run meets the same first 503; Retry-After 0 means the retry waits for
  // nothing.
  site_.FailFirst("/pictures/");
  const ChildOutcome retried =
      Run({"album", Url("/works/1"), "--download", "--json", "--retry", "1", "--into", into.string()});
  EXPECT_EQ(retried.exitCode, 0) << retried.err;
  EXPECT_EQ(Lines(retried.out).size(), 3U);
  for (const std::string& line : Lines(retried.out)) {
    const JsonObject status = ParseJsonObject(line).value_or(JsonObject{});
    EXPECT_EQ(status.at("status"), "下载成功");
    // Two tries: the 503 and then the success.
    EXPECT_EQ(status.at("tries"), "2");
  }
  EXPECT_TRUE(FilesBelow(into) == SavedFiles(AlbumAt(0), "图集", false));
}

TEST_F(VexaCliTest, ThereIsAProgressLineOnlyWhenStandardErrorIsATerminal) {
  const ChildOutcome piped = Run({"album", Url("/works/1"), "--download"});
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err,
            "相册正常查询\n查询结果：共找到3张图片\nvexa-cli: 3 rows, 3 saved, 0 failed\n");

  // With a terminal on standard error, the progress line is redrawn in place.
  const ChildOutcome shown = Run({"album", Url("/works/1"), "--download"}, ErrorStream::Terminal);
  EXPECT_EQ(shown.exitCode, 0);
  // A terminal ends its lines with CR LF. The last drawing holds the final
  // figures and ends the line.
  EXPECT_TRUE(shown.err.starts_with("相册正常查询\r\n查询结果：共找到3张图片\r\n")) << shown.err;
  // "\r\x1b[K" returns to the start of the line and clears it; the last such drawing must hold the
  // final counts.
  const std::size_t last = shown.err.rfind("\r\x1b[K");
  ASSERT_NE(last, std::string::npos) << shown.err;
  EXPECT_TRUE(shown.err.substr(last).starts_with("\r\x1b[K3/3 rows, 3 saved, 0 failed, "))
      << shown.err;
  EXPECT_TRUE(shown.err.ends_with("/s\r\nvexa-cli: 3 rows, 3 saved, 0 failed\r\n")) << shown.err;
  // Standard output is still a pipe, so the three rows arrive there as plain lines.
  EXPECT_EQ(Lines(shown.out).size(), 3U);
}

// A script must not take lost results for a run that went well: standard
// output on a full device, while listing and while downloading.
TEST_F(VexaCliTest, ResultsThatCannotBeWrittenMakeTheExitStatusOne) {
  for (const bool download : {false, true}) {
    // The shell redirects standard output to /dev/full, where every write fails, and exec hands
    // its place to the program, so the exit status is the program's own.
    std::vector<std::string> arguments = {"-c", "exec \"$0\" \"$@\" >/dev/full", kProgram,
                                          "album", Url("/works/1")};
    if (download) {
      arguments.push_back("--download");
    }
    arguments.insert(arguments.end(), {"--picture-base", site_.PictureBase()});
    const ChildOutcome run = RunChild("/bin/sh", arguments, work_.Path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(run.err.ends_with(
        "vexa-cli: the results could not all be written to standard output.\n"))
        << run.err;
  }
}

// Addresses in the arguments of a refusal begin with one of these, which
// the test replaces by the site's origin or by one where nothing listens.
constexpr std::string_view kSite = "SITE";
constexpr std::string_view kRefusing = "REFUSING";

struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* sentence;  // what standard error holds
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

class VexaCliRefusalTest : public VexaCliTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(VexaCliRefusalTest, ExitsWithTwoAndSaysWhy) {
  // Lives for the whole case, so the port stays refused while the program runs.
  const RefusingPort refusing;
  std::vector<std::string> arguments = GetParam().arguments;
  for (std::string& argument : arguments) {
    if (argument.starts_with(kSite)) {
      argument = Url(argument.substr(kSite.size()));
    } else if (argument.starts_with(kRefusing)) {
      argument =
          "http://127.0.0.1:" + std::to_string(refusing.Port()) + argument.substr(kRefusing.size());
    }
  }
  // Refusals exit with 2, print no row and create no file.
  const ChildOutcome run = Run(arguments);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  // Found anywhere in standard error, so a case may give just part of the message.
  EXPECT_NE(run.err.find(GetParam().sentence), std::string::npos) << run.err;
  EXPECT_TRUE(RegularFiles(work_.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VexaCliRefusalTest,
    testing::Values(
        RefusalCase{"UnknownCommand",
                    {"albums", "SITE/works/1"},
                    "vexa-cli: unknown command albums\n\nusage: vexa-cli album ADDRESS"},
        RefusalCase{"UnknownOption",
                    {"album", "SITE/works/1", "--zip"},
                    "vexa-cli: unknown option --zip\n"},
        RefusalCase{
            "NotAWebAddress", {"album", "/works/1"}, "vexa-cli: /works/1 is not a web address"},
        RefusalCase{"PageWithoutRows",
                    {"album", "SITE/works/empty", "--download"},
                    "could not be fetched, or it lists none.\n"},
        RefusalCase{"UserPageWithoutAlbums",
                    {"user", "SITE/users/nobody"},
                    "the user page could not be fetched, or none of its albums lists any.\n"},
        RefusalCase{"UnreachableHost",
                    {"album", "REFUSING/works/1"},
                    "could not be fetched, or it lists none.\n"}),
    CaseName());

TEST_F(VexaCliTest, HelpAndVersionGoToStandardOutput) {
  // Run is bypassed, so no --picture-base is added next to --help or --version.
  const ChildOutcome help = RunChild(kProgram, {"--help"}, work_.Path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("usage: vexa-cli album ADDRESS")) << help.out;
  EXPECT_EQ(help.err, "");
  const ChildOutcome version = RunChild(kProgram, {"--version"}, work_.Path());
  EXPECT_EQ(version.exitCode, 0);
  // VEXA_VERSION is a string literal joined to the text at compile time.
  EXPECT_EQ(version.out, "vexa-cli " VEXA_VERSION "\n");
}

// The first album and its pictures on a TLS server whose certificate no
// authority signed: what the environment and --insecure make of it. "CERT"
// in a variable's value stands for the server's certificate file.
struct HttpsCase {
  const char* name;
  std::vector<std::string> options;
  std::map<std::string, std::string> environment;
  int exitCode;
  std::string firstErrorLine;
  bool saved;
};

void PrintTo(const HttpsCase& row, std::ostream* out) { *out << row.name; }

class VexaCliHttpsTest : public VexaCliTest, public testing::WithParamInterface<HttpsCase> {};

TEST_P(VexaCliHttpsTest, ListsAndSavesOnlyWhatItCanTrustOrWasToldNotToCheck) {
  const CliSite::Album& album = AlbumAt(0);
  TlsTestServer::Files files = {
      {album.path.substr(1), AlbumPage("album " + album.title, album.entries)}};
  for (const AlbumEntry& entry : album.entries) {
    files["pictures/" + entry.path] = CliSite::Picture(entry.path);
  }
  TlsTestServer site(files);
  ASSERT_TRUE(site.Running());
  for (const auto& [name, value] : GetParam().environment) {
    // Set in this process before the child starts and removed after it ends, so a later case does
    // not inherit them.
    setenv(name.c_str(), value == "CERT" ? site.CertificateFile().c_str() : value.c_str(), 1);
  }
  std::vector<std::string> arguments = {"album", site.Url(album.path), "--download",
                                        "--picture-base", site.Url("/pictures/")};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  // RunChild is called directly because the picture base must be the TLS server's, not the
  // loopback site's.
  const ChildOutcome run = RunChild(kProgram, arguments, work_.Path());
  for (const auto& [name, value] : GetParam().environment) {
    unsetenv(name.c_str());
  }
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  ASSERT_FALSE(run.err.empty());
  // The first line of standard error tells whether the listing went through or which certificate
  // rule applied.
  EXPECT_EQ(Lines(run.err).front(), GetParam().firstErrorLine);
  if (GetParam().saved) {
    EXPECT_EQ(Sorted(Lines(run.out)), Sorted(StatusLines(album, site.Url("/pictures/"))));
    EXPECT_TRUE(FilesBelow(work_.Path()) == SavedFiles(album, "图集", false));
  } else {
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(RegularFiles(work_.Path()).empty());
  }
}

const std::string kListed = "相册正常查询";
const std::string kNotListed = "相册查询失败，自动切换查询方式";

// The insecure variable only counts when it is exactly "1"; any other value keeps checking and the
// untrusted certificate is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, VexaCliHttpsTest,
    testing::Values(
        HttpsCase{"Untrusted", {}, {}, 2, kNotListed, false},
        HttpsCase{"TrustedThroughTheBundle", {}, {{"CURL_CA_BUNDLE", "CERT"}}, 0, kListed, true},
        HttpsCase{"InsecureOption",
                  {"--insecure"},
                  {},
                  0,
                  "vexa-cli: certificates are not checked (--insecure)",
                  true},
        HttpsCase{"InsecureEnvironment",
                  {},
                  {{"VEXA_INSECURE", "1"}},
                  0,
                  "vexa-cli: certificates are not checked (VEXA_INSECURE=1)",
                  true},
        HttpsCase{"InsecureEnvironmentOtherThanOne",
                  {},
                  {{"VEXA_INSECURE", "yes"}},
                  2,
                  "vexa-cli: VEXA_INSECURE is not 1, so certificates are checked",
                  false},
        HttpsCase{"MissingBundle",
                  {},
                  {{"CURL_CA_BUNDLE", "/nonexistent/vexa-bundle.pem"}},
                  2,
                  "vexa-cli: the certificate bundle that CURL_CA_BUNDLE names "
                  "(/nonexistent/vexa-bundle.pem) cannot be read or is empty, so no https "
                  "address can be fetched",
                  false}),
    CaseName());

// An interrupt while answers are held back: the process stops its work as
// the window's close does and leaves no file, whole or partial.
struct InterruptCase {
  const char* name;
  int signal;
  bool duringDownload;  // else during the query
};

void PrintTo(const InterruptCase& row, std::ostream* out) { *out << row.name; }

class VexaCliInterruptTest : public VexaCliTest,
                             public testing::WithParamInterface<InterruptCase> {};

TEST_P(VexaCliInterruptTest, StopsEverythingAndExitsWithTheSignalsStatus) {
  std::promise<void> resume;
  // Holding /works/ stops the album page itself, so the signal lands during the query; holding
  // /pictures/ stops it during the download.
  site_.Hold(GetParam().duringDownload ? "/pictures/" : "/works/", resume.get_future().share());
  ChildProcess child(
      kProgram, {"album", Url("/works/1"), "--download", "--picture-base", site_.PictureBase()},
      work_.Path());
  if (GetParam().duringDownload) {
    // Every picture has begun to arrive into a file of its own.
    ASSERT_TRUE(Eventually([&] { return RegularFiles(work_.Path()).size() == 3; }));
  } else {
    // A recorded request shows the query has begun and is waiting on the held page.
    ASSERT_TRUE(Eventually([&] { return !site_.Requests().empty(); }));
  }
  child.Signal(GetParam().signal);
  const ChildOutcome run = child.Wait();
  // The held replies are released only after the child has gone, so none of them completes while
  // it runs.
  resume.set_value();
  // The exit status is 128 plus the signal number: 130 for SIGINT and 143 for SIGTERM.
  EXPECT_EQ(run.exitCode, 128 + GetParam().signal) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(RegularFiles(work_.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, VexaCliInterruptTest,
                         testing::Values(InterruptCase{"CtrlCDuringTheDownload", SIGINT, true},
                                         InterruptCase{"TermDuringTheDownload", SIGTERM, true},
                                         InterruptCase{"CtrlCDuringTheQuery", SIGINT, false}),
                         CaseName());

// A reader at the other end of a pipe that stops reading holds the program's
// writes; an interrupt still ends it, within its time to give up, with the
// signal's status.
TEST(VexaCliStuckOutputTest, AnInterruptEndsTheProgramThatNobodyReads) {
  // 20000 rows give far more output than a pipe holds, and the test never reads it.
  const std::string page = sample::AlbumPage("an album", sample::NumberedEntries("big", 20000));
  TestHttpServer server([&](const RecordedRequest&) { return Reply("HTTP/1.1 200 OK", page); });
  const ScratchDirectory work("vexa-cli-work");
  // The program only lists rows, so the picture base is never contacted.
  ChildProcess child(kProgram,
                     {"album", server.Url("/works/1"), "--picture-base", "http://img.test/"},
                     work.Path());
  constexpr std::size_t kPage = 4096;
  // Waits until the unread output is within one 4096-byte page of the pipe's capacity, so the
  // child is surely blocked writing; a 65536-byte pipe needs at least 61440 unread bytes.
  ASSERT_TRUE(Eventually([&] { return child.UnreadOutput() + kPage >= child.OutputCapacity(); }));
  child.Signal(SIGINT);
  // The signal must end a program stuck in a write, within two minutes.
  EXPECT_TRUE(child.EndsWithin(std::chrono::minutes(2)));
  EXPECT_EQ(child.Wait().exitCode, 128 + SIGINT);
}

}  // namespace
}  // namespace vexa
