/*
 * Drives DownloadAll and DownloadReporting against a local TestHttpServer and a FakeWindow, then
 * checks each row's status cell, the per-row reports, and the files left under a scratch program
 * directory. DownloadTest owns the server, the scratch root and the window. Its server answers
 * each request from the replies_ map by target and gives an empty 404 for any other path. A test
 * fills replies with Serve and rows with AddRow, presses, and then must wait for the worker
 * threads before it reads statuses or files. Parameterised suites push a single row through
 * failing answers, oddly labelled pictures, and a list cleared while a picture is still arriving.
 */
#include "download/download_all.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "download/failure_reason.h"
#include "http/connections/host_places.h"
#include "tests/download/row_reports.h"
#include "tests/support/case_name.h"
#include "tests/support/compressed_body.h"
#include "tests/support/fake_window.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/process_counts.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/small_file_system.h"
#include "sample/site_pages.h"
#include "tests/support/test_http_server.h"
#include "text/page_conversion.h"
#include "worker/worker_thread.h"

namespace vexa {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;
using namespace sample;
namespace fs = std::filesystem;

// Status text the row's column 4 shows once its picture is saved; kNotSaved is shown on failure,
// and a row that is never handled keeps an empty status.
const std::string kSaved = "下载成功";
const std::string kNotSaved = "下载失败";
// Given to the window as its download folder name, in the window's own encoding, by the fixture
// constructor; Folder() is where the tests then look for the files.
const Text kPictureFolder = "\xCD\xBC\xBC\xAF";  // 图集

void WriteFile(const fs::path& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // any download starts.
  std::ofstream(path, std::ios::binary) << bytes;
}

ScriptedReply Picture(const std::string& bytes) {
  // A 200 answer labelled image/jpeg, the plain case most tests start from.
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", bytes);
  reply.headerLines.push_back("Content-Type: image/jpeg");
  return reply;
}

// A program directory inside a scratch root, so that a write that escaped
// it would still be seen.
class DownloadTest : public testing::Test {
 protected:
  // The handler runs on the server for each request and copies the scripted reply, so one entry in
  // replies_ can answer any number of requests.
  DownloadTest()
      : server_([this](const RecordedRequest& request) {
          const auto reply = replies_.find(request.Target());
          return reply == replies_.end() ? Reply("HTTP/1.1 404 Not Found", "") : reply->second;
        }) {
    // root_ is declared before program_, so the scratch root exists when its child is created
    // here.
    fs::create_directory(program_);
    window_->ReplaceDownloadFolderName(kPictureFolder);
  }

  void Serve(const std::string& path, ScriptedReply reply) { replies_[path] = std::move(reply); }
  std::string Url(const std::string& path) const { return server_.Url(path); }

  void AddRow(const std::string& titleUtf8, const std::string& address) {
    // The title is converted to the window's ANSI text, as titles taken from a page would be; the
    // two "1" columns are passed as they stand, and column 4 is left for the status.
    window_->AppendPictures({{Utf8ToAnsi(titleUtf8), address, "1", "1"}});
  }

  // Presses the button and waits for every worker to end.
  void DownloadEverything() {
    DownloadAll({window_, program_});
    // An ASSERT in a helper only returns from the helper, so the calling test's later checks still
    // run after a timeout.
    ASSERT_TRUE(WaitForWorkerThreads(10min));
  }

  // The rows' reasons, a download below `program` done.
  std::vector<std::string> Reasons(const fs::path& program) {
    std::vector<std::string> reasons;
    // DownloadReporting runs the whole download itself and returns one report per row; only the
    // reason strings are kept here.
    for (const RowReport& report : DownloadReporting({window_, program})) {
      reasons.push_back(report.reason);
    }
    return reasons;
  }

  std::vector<std::string> Statuses() {
    std::vector<std::string> statuses;
    for (const auto& row : window_->Rows()) {
      // Column 4 holds the row's status in ANSI text, so it is converted back to UTF-8 to compare
      // against kSaved and kNotSaved.
      statuses.push_back(AnsiToUtf8(row[4]));
    }
    return statuses;
  }

  // Every file below the scratch root by its path relative to the program
  // directory (UTF-8 here).
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    // Listing from root_ instead of program_ means a file written beside program_ appears under a
    // key starting with "..", which fails every map comparison.
    for (const fs::path& file : RegularFiles(root_.Path())) {
      files[fs::relative(file, program_).string()] = ReadFile(file);
    }
    return files;
  }

  fs::path Folder() const { return program_ / "图集"; }

  // replies_ is declared before server_, so it is built before and destroyed after the server
  // whose handler reads it.
  std::map<std::string, ScriptedReply> replies_;
  TestHttpServer server_;
  const ScratchDirectory root_{"vexa-download"};
  const fs::path program_ = root_.Path() / "program";
  const std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
};

TEST_F(DownloadTest, CheckedBoxNamesFilesByRowNumber) {
  // Three rows share one title, so only the number names keep their files apart: row 1 becomes
  // 1.jpg, row 2 becomes 2.jpg, and so on.
  for (int i = 1; i <= 3; ++i) {
    Serve("/p/" + std::to_string(i) + ".jpg", Picture(PictureBytes(i, 3000)));
    AddRow("same title", Url("/p/" + std::to_string(i) + ".jpg"));
  }
  window_->SetNumberFileNames(true);
  DownloadEverything();
  EXPECT_EQ(Statuses(), (std::vector<std::string>{kSaved, kSaved, kSaved}));
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"图集/1.jpg", PictureBytes(1, 3000)},
                                                         {"图集/2.jpg", PictureBytes(2, 3000)},
                                                         {"图集/3.jpg", PictureBytes(3, 3000)}}));
}

TEST_F(DownloadTest, UncheckedBoxNamesFilesByTitleAndReplacesEarlierFiles) {
  Serve("/a.jpg", Picture(PictureBytes(1, 200000)));
  Serve("/b.jpg", Picture(PictureBytes(2, 3000)));
  AddRow("秋日山居1", Url("/a.jpg"));
  AddRow("abc", Url("/b.jpg"));
  // abc.jpg already holds "old"; the check below needs it replaced by the downloaded bytes, not
  // kept beside them under a new name.
  fs::create_directory(Folder());
  WriteFile(Folder() / "abc.jpg", "old");
  DownloadEverything();
  EXPECT_EQ(Statuses(), (std::vector<std::string>{kSaved, kSaved}));
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"图集/秋日山居1.jpg", PictureBytes(1, 200000)},
                                                         {"图集/abc.jpg", PictureBytes(2, 3000)}}));
}

TEST_F(DownloadTest, EveryRowIsReportedWithTheBytesItSavedOrWhyItFailed) {
  Serve("/a.jpg", Picture(PictureBytes(1, 200000)));
  Serve("/b.jpg", Picture(PictureBytes(2, 3000)));
  AddRow("a", Url("/a.jpg"));
  // Serving /c.jpg after row a was added shows that replies are looked up only when requested; the
  // order of Serve and AddRow calls does not matter.
  Serve("/c.jpg", Reply("HTTP/1.1 404 Not Found", "no such picture"));
  AddRow("b", Url("/b.jpg"));
  AddRow("c", Url("/c.jpg"));
  const std::vector<RowReport> reports = DownloadReporting({window_, program_});
  EXPECT_EQ(Statuses(), (std::vector<std::string>{kSaved, kSaved, kNotSaved}));
  ASSERT_EQ(reports.size(), 3U);
  // The not-found answer's body arrived, but no picture of it was saved.
  EXPECT_EQ(reports[0].bytes, 200000U);
  EXPECT_EQ(reports[1].bytes, 3000U);
  EXPECT_EQ(reports[2].bytes, 0U);
  EXPECT_EQ(reports[0].reason, "");
  EXPECT_EQ(reports[2].reason, "http 404");
  for (const RowReport& report : reports) {
    // With no retries asked for, each row is tried exactly once, failing or not.
    EXPECT_EQ(report.tries, 1);
  }
}

// The window has no rows, so the press must neither create the picture folder nor leave any worker
// behind.
TEST_F(DownloadTest, AnEmptyListStartsNothingAndMakesNoFolder) {
  DownloadEverything();
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(DownloadTest, ARowWithoutTitleIsSkippedButTheFolderIsMade) {
  Serve("/a.jpg", Picture(PictureBytes(1, 3000)));
  // A row without a title is left with an empty status and is never requested, yet the folder is
  // still created for the press.
  AddRow("", Url("/a.jpg"));
  DownloadEverything();
  EXPECT_EQ(Statuses(), (std::vector<std::string>{""}));
  EXPECT_TRUE(fs::is_directory(Folder()));
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DownloadTest, AnEmptyFolderNameSavesInTheProgramDirectory) {
  Serve("/a.jpg", Picture(PictureBytes(1, 3000)));
  AddRow("t", Url("/a.jpg"));
  // With an empty folder name, t.jpg lands directly in program_.
  window_->ReplaceDownloadFolderName("");
  DownloadEverything();
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"t.jpg", PictureBytes(1, 3000)}}));
}

TEST_F(DownloadTest, ATitleWithAFolderSavesOnlyWhereThatFolderExists) {
  Serve("/a.jpg", Picture(PictureBytes(1, 3000)));
  // A backslash in a title names a subfolder: "sub" exists, so x.jpg is saved there, while "none"
  // does not exist and its row fails without the folder being created.
  AddRow("sub\\x", Url("/a.jpg"));
  AddRow("none\\y", Url("/a.jpg"));
  fs::create_directories(Folder() / "sub");
  DownloadEverything();
  EXPECT_EQ(Statuses(), (std::vector<std::string>{kSaved, kNotSaved}));
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"图集/sub/x.jpg", PictureBytes(1, 3000)}}));
}

TEST_F(DownloadTest, RowsOfOneTitleKeepEveryPictureUnderTheSameNamesAtEveryPress) {
  // Two albums titled "same", album "a" picture 11 and album "a1" picture 1,
  // and a row titled like the name a later "same1" row would otherwise get.
  const std::vector<std::pair<std::string, int>> rows = {
      {"same1", 1}, {"same1", 2}, {"a11", 3}, {"a11", 4}, {"same1 (2)", 5}};
  for (const auto& [title, picture] : rows) {
    const std::string path = "/p/" + std::to_string(picture) + ".jpg";
    Serve(path, Picture(PictureBytes(picture, 200000)));
    AddRow(title, Url(path));
  }
  const std::map<std::string, std::string> expected = {
      {"图集/same1.jpg", PictureBytes(1, 200000)},
      {"图集/same1 (3).jpg", PictureBytes(2, 200000)},
      {"图集/a11.jpg", PictureBytes(3, 200000)},
      {"图集/a11 (2).jpg", PictureBytes(4, 200000)},
      {"图集/same1 (2).jpg", PictureBytes(5, 200000)}};
  // A second press must land on exactly the same names, so it replaces the first press's files
  // instead of counting on to further suffixes.
  for (int press = 1; press <= 2; ++press) {
    DownloadEverything();
    EXPECT_EQ(Statuses(), std::vector<std::string>(rows.size(), kSaved)) << "press " << press;
    EXPECT_TRUE(Files() == expected) << "press " << press;
  }
}

// Lets go of the hook of the workers that hand their places on, whatever
// the test's end.
struct PlaceHandedOnHookReset {
  // Setting an empty function clears the hook, even when a failed ASSERT ends the test early.
  ~PlaceHandedOnHookReset() { SetPlaceHandedOnHook({}); }
};

TEST_F(DownloadTest, NoStartWaitsForAWorkerThatHandedItsPlaceOn) {
  // One row more than its host has places, so that the first worker to end
  // hands its place on to the last row, and is held right after starting it.
  constexpr int kRows = kDownloadsPerHost + 1;
  for (int i = 1; i <= kRows; ++i) {
    const std::string path = "/p/" + std::to_string(i) + ".jpg";
    Serve(path, Picture(PictureBytes(i, 3000)));
    AddRow("t" + std::to_string(i), Url(path));
  }
  const PlaceHandedOnHookReset hookReset;
  std::promise<void> handedOn;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> holding{false};
  SetPlaceHandedOnHook([&] {
    // exchange returns the earlier value, so only the first worker to hand its place on signals
    // and blocks; any later caller returns at once.
    if (!holding.exchange(true)) {
      handedOn.set_value();
      released.wait();
    }
  });

  DownloadAll({window_, program_});
  // Once this is ready, the held worker is parked inside the hook, having already started the
  // extra row.
  ASSERT_EQ(handedOn.get_future().wait_for(5min), std::future_status::ready);
  // Every row but the held worker's is saved, the one it handed on included.
  ASSERT_TRUE(Eventually([&] {
    const std::vector<std::string> statuses = Statuses();
    // kRows - 1 saved rows means every row except the held worker's own has finished, including
    // the row it started.
    return std::count(statuses.begin(), statuses.end(), kSaved) == kRows - 1;
  }));
  // A later press, of another window, starts its row all the same.
  const auto later = std::make_shared<FakeWindow>();
  later->ReplaceDownloadFolderName(kPictureFolder);
  // The title is plain ASCII and reads the same in ANSI, so it is passed without conversion.
  later->AppendPictures({{"later", Url("/p/1.jpg"), "1", "1"}});
  DownloadAll({later, program_});
  // The later press must not wait for the parked worker thread; its row is saved while that thread
  // is still held.
  EXPECT_TRUE(Eventually([&] { return AnsiToUtf8(later->Rows()[0][4]) == kSaved; }));

  // Releasing the hook lets the held worker finish, after which every row of the first window
  // reads saved.
  release.set_value();
  ASSERT_TRUE(WaitForWorkerThreads(1min));
  EXPECT_EQ(Statuses(), std::vector<std::string>(kRows, kSaved));
  EXPECT_EQ(ReadFile(Folder() / "later.jpg"), PictureBytes(1, 3000));
}

// Two rows with the same address and title write one file, and both rows are still marked saved.
TEST_F(DownloadTest, RowsOfOneAddressAndTitleShareOneFile) {
  Serve("/a.jpg", Picture(PictureBytes(1, 3000)));
  AddRow("same", Url("/a.jpg"));
  AddRow("same", Url("/a.jpg"));
  DownloadEverything();
  EXPECT_EQ(Statuses(), (std::vector<std::string>{kSaved, kSaved}));
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"图集/same.jpg", PictureBytes(1, 3000)}}));
}

TEST_F(DownloadTest, ATitleNeverTakesTheFileOfARowNumberedOnceTheBoxIsChecked) {
  // Album "1" of eleven pictures: row 1 is titled "11", row 11's number.
  const ScopedHttpTimeouts heldAnswersStay(kHeldAnswersStay);
  std::promise<void> release;
  for (int picture = 1; picture <= 11; ++picture) {
    const std::string path = "/p/" + std::to_string(picture) + ".jpg";
    ScriptedReply reply = Picture(PictureBytes(picture, 3000));
    if (picture == 11) {
      // Picture 11 sends its first 100 bytes and then holds until release is set, so row 11 is
      // still downloading when the box is checked.
      reply.end = BodyEnd::Hold;
      reply.sentBytes = 100;
      reply.resume = release.get_future().share();
    }
    Serve(path, reply);
    AddRow("1" + std::to_string(picture), Url(path));
  }
  DownloadAll({window_, program_});
  // Rows 1 to 10 are saved by title while row 11's picture is on its way.
  window_->WaitUntil([](const std::vector<std::string>& log) {
    return std::count_if(log.begin(), log.end(), [](const std::string& entry) {
             return entry.starts_with("cell ") && entry.ends_with(" 4");
           }) == 10;
  });
  window_->SetNumberFileNames(true);
  release.set_value();
  ASSERT_TRUE(WaitForWorkerThreads(10min));

  EXPECT_EQ(Statuses(), std::vector<std::string>(11, kSaved));
  // Row 1 saved by its title "11" ends up in "11 (2).jpg", while row 11, numbered after the box
  // was checked, gets 11.jpg.
  std::map<std::string, std::string> expected = {{"图集/11 (2).jpg", PictureBytes(1, 3000)},
                                                 {"图集/11.jpg", PictureBytes(11, 3000)}};
  for (int picture = 2; picture <= 10; ++picture) {
    expected["图集/1" + std::to_string(picture) + ".jpg"] = PictureBytes(picture, 3000);
  }
  EXPECT_TRUE(Files() == expected);
}

// One failing answer, served to a single row, and the reason its report must give.
struct FailureCase {
  const char* name;
  ScriptedReply reply;
  std::string reason;
};

// gtest prints the case by name instead of dumping the struct's bytes.
void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

ScriptedReply WithType(ScriptedReply reply, const std::string& type) {
  reply.headerLines.push_back("Content-Type: " + type);
  return reply;
}

// The picture's full length is announced but only 100 bytes are sent before the connection ends as
// `end` says.
ScriptedReply CutShort(BodyEnd end) {
  ScriptedReply reply = Picture(PictureBytes(9, 3000));
  reply.end = end;
  reply.sentBytes = 100;
  return reply;
}

// A picture answer whose body is `body` in the content coding `coding`.
ScriptedReply Coded(const std::string& coding, const std::string& body) {
  ScriptedReply reply = Picture(body);
  reply.headerLines.push_back("Content-Encoding: " + coding);
  return reply;
}

// The first half of a coded stream, a whole HTTP body.
std::string HalfOf(const std::string& coded) { return coded.substr(0, coded.size() / 2); }

// A 302 whose HTML body must not be saved and whose Location points to the next target.
ScriptedReply RedirectTo(const std::string& location) {
  ScriptedReply reply = Reply("HTTP/1.1 302 Found", "<html>moved</html>");
  reply.headerLines.push_back("Location: " + location);
  return reply;
}

class DownloadFailureTest : public DownloadTest, public testing::WithParamInterface<FailureCase> {};

// t.jpg already holds "earlier"; after each failure it must still hold exactly that, with no other
// file beside it.
TEST_P(DownloadFailureTest, MarksTheRowAndKeepsTheEarlierFile) {
  Serve("/bad.jpg", GetParam().reply);
  AddRow("t", Url("/bad.jpg"));
  fs::create_directory(Folder());
  WriteFile(Folder() / "t.jpg", "earlier");
  EXPECT_EQ(Reasons(program_), std::vector<std::string>{GetParam().reason});
  EXPECT_EQ(Statuses(), std::vector<std::string>{kNotSaved});
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"图集/t.jpg", "earlier"}}));
}

// Examples: RedirectLoop points back at /bad.jpg, so it is followed until the redirect limit.
// TypeAtTheBound fits within kMostReasonTypeBytes, and its control byte shows as '?'.
// TypeOverTheBound is cut off at the bound. NoGzipUnderItsName claims gzip for plain bytes. The
// CutInHalf cases end the compressed stream midway.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFailureTest,
    testing::Values(
        FailureCase{"NotFoundWithBody", Reply("HTTP/1.1 404 Not Found", "no such picture"),
                    "http 404"},
        FailureCase{"TooManyRequests", Reply("HTTP/1.1 429 Too Many Requests", "slow down"),
                    "http 429"},
        FailureCase{"ServerError", Reply("HTTP/1.1 500 Internal Server Error", "oops"),
                    "http 500"},
        FailureCase{"LoginPageWithOk",
                    WithType(Reply("HTTP/1.1 200 OK", "<html>log in</html>"), "text/html"),
                    "not a picture: text/html"},
        FailureCase{"HtmlWithCharset",
                    WithType(Reply("HTTP/1.1 200 OK", "<html></html>"), "Text/HTML; charset=utf-8"),
                    "not a picture: text/html"},
        FailureCase{"EmptyAnswer", Picture(""), "empty"},
        FailureCase{"ClosedBeforeTheAnnouncedLength", CutShort(BodyEnd::Close), "cut short"},
        FailureCase{"RedirectLoop", RedirectTo("/bad.jpg"), "too many redirects"},
        FailureCase{"RedirectToAnotherScheme", RedirectTo("ftp://127.0.0.1/bad.jpg"),
                    "bad redirect"},
        FailureCase{"Reset", CutShort(BodyEnd::Reset), "reset"},
        FailureCase{"XhtmlLoginPage",
                    WithType(Reply("HTTP/1.1 200 OK", "<?xml version=\"1.0\"?><html>log in</html>"),
                             "application/xhtml+xml"),
                    "not a picture: application/xhtml+xml"},
        FailureCase{"HtmlWithoutType",
                    Reply("HTTP/1.1 200 OK", "\n<!DOCTYPE html><html>log in</html>"),
                    "not a picture"},
        FailureCase{"PlainTextRefusal",
                    WithType(Reply("HTTP/1.1 200 OK", "Access denied"), "text/plain"),
                    "not a picture: text/plain"},
        FailureCase{"HtmlLabelledJpeg",
                    WithType(Reply("HTTP/1.1 200 OK", "<html>log in</html>"), "image/jpeg"),
                    "not a picture: image/jpeg"},
        // The host writes the type: only so much of it, and only printable
        // bytes, reach the line.
        FailureCase{"TypeAtTheBoundEndingInAControlByte",
                    WithType(Reply("HTTP/1.1 200 OK", "<html>log in</html>"),
                             std::string(kMostReasonTypeBytes - 1, 'y') + "\x01"),
                    "not a picture: " + std::string(kMostReasonTypeBytes - 1, 'y') + "?"},
        FailureCase{"TypeOverTheBound",
                    WithType(Reply("HTTP/1.1 200 OK", "<html>log in</html>"),
                             std::string(kMostReasonTypeBytes, 'y') + "z"),
                    "not a picture: " + std::string(kMostReasonTypeBytes, 'y')},
        FailureCase{"FoundWithoutLocation", Reply("HTTP/1.1 302 Found", PictureBytes(1, 3000)),
                    "http 302"},
        FailureCase{"UnknownCoding", Coded("x-squeeze", PictureBytes(1, 3000)), "bad coding"},
        FailureCase{"NoGzipUnderItsName", Coded("gzip", PictureBytes(1, 3000)), "bad coding"},
        FailureCase{"GzipCutInHalf", Coded("gzip", HalfOf(Gzipped(PictureBytes(1, 20000)))),
                    "coding cut short"},
        FailureCase{"ZstdCutInHalf",
                    Coded("zstd", HalfOf(ZstdCompressed(PictureBytes(1, 20000)))),
                    "coding cut short"}),
    CaseName());

// Hosts label pictures as they please; the bytes tell.
struct PictureCase {
  // Shown as the case name in test output.
  const char* name;
  std::string bytes;
  // Either image or unrelated labels, to show that the label alone never decides.
  const char* contentType;  // nullptr: no Content-Type line
};

void PrintTo(const PictureCase& row, std::ostream* out) { *out << row.name; }

class PictureAnswerTest : public DownloadTest, public testing::WithParamInterface<PictureCase> {};

// Whatever the label, or with none at all, the body is saved byte for byte as t.jpg.
TEST_P(PictureAnswerTest, IsSavedWhateverItsLabel) {
  ScriptedReply reply = Reply("HTTP/1.1 200 OK", GetParam().bytes);
  if (GetParam().contentType != nullptr) {
    reply.headerLines.push_back(std::string("Content-Type: ") + GetParam().contentType);
  }
  Serve("/p", reply);
  AddRow("t", Url("/p"));
  DownloadEverything();
  EXPECT_EQ(Statuses(), std::vector<std::string>{kSaved});
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"图集/t.jpg", GetParam().bytes}}));
}

// Cases: picture bytes under octet-stream labels, a PNG start with no type line, and bytes of no
// known format labelled image/jxl; each is saved.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureAnswerTest,
    testing::Values(
        PictureCase{"JpegAsBinaryOctetStream", PictureBytes(1, 3000), "binary/octet-stream"},
        PictureCase{"PngWithoutType", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), nullptr},
        PictureCase{"GifAsOctetStream", "GIF89a\x01\0\x01\0\x80\0\0", "application/octet-stream"},
        PictureCase{"UnknownFormatLabelledImage", std::string("\xFF\x0A\xFA\x7F\0\x01", 6),
                    "image/jxl"}),
    CaseName());

// Hosts compress pictures unasked; the file holds the picture, not its coding.
TEST_F(DownloadTest, ACompressedPictureIsSavedDecoded) {
  const std::string picture = PictureBytes(4, 3000);
  // The gzip and deflate bodies must be decoded before saving, so both files equal the plain
  // picture.
  Serve("/gzip.jpg", Coded("gzip", Gzipped(picture)));
  Serve("/deflate.jpg", Coded("deflate", Deflated(picture)));
  AddRow("g", Url("/gzip.jpg"));
  AddRow("d", Url("/deflate.jpg"));
  DownloadEverything();
  EXPECT_EQ(Statuses(), (std::vector<std::string>{kSaved, kSaved}));
  EXPECT_EQ(Files(),
            (std::map<std::string, std::string>{{"图集/g.jpg", picture}, {"图集/d.jpg", picture}}));
}

// A picture larger than the room above the free space floor of a small
// disk fails, leaves nothing, and keeps the earlier file.
TEST_F(DownloadTest, APictureThatWouldFillTheDiskFails) {
  // A one-mebibyte file system; where it cannot be mounted the test is skipped with the reason
  // given.
  const SmallFileSystem disk(1024 * 1024);
  if (!disk.Mounted()) {
    GTEST_SKIP() << disk.WhyNot();
  }
  const fs::path folder = disk.Path() / "图集";
  fs::create_directory(folder);
  WriteFile(folder / "t.jpg", "earlier");
  // A body of disk.Free() bytes is larger than the room left above the free-space floor.
  Serve("/large.jpg", Picture(PictureBytes(1, disk.Free())));
  AddRow("t", Url("/large.jpg"));
  // disk.Path() serves as the program directory, so the folder checked below is the one the
  // download writes into.
  EXPECT_EQ(Reasons(disk.Path()), std::vector<std::string>{"disk full"});
  EXPECT_EQ(Statuses(), std::vector<std::string>{kNotSaved});
  // Only the earlier file is left: no partial or temporary file survives the failure.
  EXPECT_EQ(RegularFiles(disk.Path()), std::vector<fs::path>{folder / "t.jpg"});
  EXPECT_EQ(ReadFile(folder / "t.jpg"), "earlier");
}

// A download whose row a query clears away while its picture is still on the
// way: nothing is saved under the new row's title or number, the new row is
// neither requested nor marked, and an earlier file of that name stays.
struct RowGoneCase {
  const char* name;
  ScriptedReply heldReply;
  // When true, the number box is checked, so the new row's name would be 1.jpg instead of B1.jpg.
  bool numbered;
};

void PrintTo(const RowGoneCase& row, std::ostream* out) { *out << row.name; }

class RowGoneTest : public DownloadTest, public testing::WithParamInterface<RowGoneCase> {};

TEST_P(RowGoneTest, TheOldDownloadTouchesNeitherTheNewRowNorItsFile) {
  std::promise<void> release;
  ScriptedReply held = GetParam().heldReply;
  // The held answer sends 10 bytes and then stops until release is set.
  held.end = BodyEnd::Hold;
  held.sentBytes = 10;
  held.resume = release.get_future().share();
  Serve("/a.jpg", held);
  Serve("/b.jpg", Picture(PictureBytes(2, 3000)));
  AddRow("A1", Url("/a.jpg"));
  window_->SetNumberFileNames(GetParam().numbered);
  fs::create_directory(Folder());
  WriteFile(Folder() / "B1.jpg", "earlier");
  WriteFile(Folder() / "1.jpg", "earlier");

  DownloadAll({window_, program_});
  // Spin until /a.jpg has been requested, so the list is cleared while that download is in
  // progress.
  while (server_.Requests().empty()) {
    std::this_thread::yield();
  }
  window_->ClearPictures();
  // The new row takes the cleared row's place: its title B1 and its number 1 match the two
  // prepared files.
  AddRow("B1", Url("/b.jpg"));
  release.set_value();
  ASSERT_TRUE(WaitForWorkerThreads(10min));

  // The old download must not write a status into the new row, so the row stays empty.
  EXPECT_EQ(Statuses(), std::vector<std::string>{""});
  // Only /a.jpg was ever requested; the new row's /b.jpg was not.
  ASSERT_EQ(server_.Requests().size(), 1U);
  EXPECT_EQ(server_.Requests()[0].Target(), "/a.jpg");
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"图集/B1.jpg", "earlier"},
                                                         {"图集/1.jpg", "earlier"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowGoneTest,
    testing::Values(RowGoneCase{"PictureByTitle", Picture(PictureBytes(1, 3000)), false},
                    RowGoneCase{"PictureByNumber", Picture(PictureBytes(1, 3000)), true},
                    RowGoneCase{"FailedAnswer", Reply("HTTP/1.1 404 Not Found", "no such picture"),
                                false}),
    CaseName());

// The old rows' pictures hold every place at their host, and more old rows
// wait, when a query clears the list: the held downloads end without their
// host sending anything more, leave no file, and give their places to the
// next press, whose rows are then fetched and saved.
TEST_F(DownloadTest, AClearedListsDownloadsLetGoOfTheirHostAtOnce) {
  // Two more old rows than the host has places, so some of them are still queued when the list is
  // cleared.
  constexpr int kOldRows = kDownloadsPerHost + 2;
  constexpr int kNewRows = 3;
  const ScopedHttpTimeouts heldAnswersStay(kHeldAnswersStay);
  std::promise<void> release;
  ScriptedReply held = Picture(PictureBytes(1, 3000));
  held.end = BodyEnd::Hold;
  held.sentBytes = 10;
  held.resume = release.get_future().share();
  for (int row = 1; row <= kOldRows; ++row) {
    Serve("/old/" + std::to_string(row) + ".jpg", held);
    AddRow("old" + std::to_string(row), Url("/old/" + std::to_string(row) + ".jpg"));
  }
  for (int row = 1; row <= kNewRows; ++row) {
    Serve("/new/" + std::to_string(row) + ".jpg", Picture(PictureBytes(row, 3000)));
  }
  DownloadAll({window_, program_});
  // Each held download has begun its file.
  ASSERT_TRUE(Eventually([&] {
    // Exactly kDownloadsPerHost files means every place is taken by a held download and the
    // remaining rows are queued.
    return fs::is_directory(Folder()) && RegularFiles(Folder()).size() == kDownloadsPerHost;
  }));

  window_->ClearPictures();
  const bool placesFreed =
      Eventually([&] { return DownloadPlaces().UseOf(server_.Origin()) == HostPlaces::Use{}; });
  for (int row = 1; row <= kNewRows; ++row) {
    AddRow("new" + std::to_string(row), Url("/new/" + std::to_string(row) + ".jpg"));
  }
  DownloadAll({window_, program_});
  // The new rows are only waited for when the places were freed, so a failure does not add a
  // second long wait.
  const bool newRowsSaved = placesFreed && Eventually([&] {
    return Statuses() == std::vector<std::string>(kNewRows, kSaved);
  });
  // The held answers are released only after the checks, so the old downloads must have ended
  // without their host sending anything more.
  release.set_value();
  ASSERT_TRUE(WaitForWorkerThreads(10min));
  EXPECT_TRUE(placesFreed);
  EXPECT_TRUE(newRowsSaved);
  std::size_t oldRequests = 0;
  for (const RecordedRequest& request : server_.Requests()) {
    oldRequests += request.Target().starts_with("/old/") ? 1 : 0;
  }
  // Only the downloads that held places were requested; the queued old rows never reached the
  // host.
  EXPECT_EQ(oldRequests, std::size_t{kDownloadsPerHost});
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"图集/new1.jpg", PictureBytes(1, 3000)},
                                                         {"图集/new2.jpg", PictureBytes(2, 3000)},
                                                         {"图集/new3.jpg", PictureBytes(3, 3000)}}));
}

TEST_F(DownloadTest, ARedirectsBodyNeverBecomesPartOfThePicture) {
  // The answer redirects, names its target twice (the second time empty),
  // and carries a body that starts like a picture itself.
  ScriptedReply moved = Reply("HTTP/1.1 302 Found", "\xFF\xD8\xFF not the picture");
  // Assigning replaces the header lines, so this answer carries no Content-Type, only the two
  // Location lines.
  moved.headerLines = {"Location: /b.jpg", "Location: "};
  Serve("/a.jpg", moved);
  Serve("/b.jpg", Picture(PictureBytes(2, 3000)));
  AddRow("t", Url("/a.jpg"));
  DownloadEverything();
  EXPECT_EQ(Statuses(), std::vector<std::string>{kSaved});
  // The file holds /b.jpg's bytes alone, with none of the redirect's body before them.
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"图集/t.jpg", PictureBytes(2, 3000)}}));
}

TEST_F(DownloadTest, AnEmptyOrUnusableAddressFails) {
  AddRow("t1", "");
  // Port 1 on the loopback address is expected to refuse the connection, giving "refused" instead
  // of "bad address".
  AddRow("t2", "http://127.0.0.1:1/x.jpg");
  AddRow("t3", "ftp://127.0.0.1/x.jpg");
  EXPECT_EQ(Reasons(program_),
            (std::vector<std::string>{"bad address", "refused", "bad address"}));
  EXPECT_EQ(Statuses(), (std::vector<std::string>{kNotSaved, kNotSaved, kNotSaved}));
  EXPECT_TRUE(Files().empty());
}

TEST_F(DownloadTest, NamesFromThePageNeverWriteOutsideTheFolder) {
  Serve("/a.jpg", Picture(PictureBytes(1, 3000)));
  // Parent steps with either slash, an absolute path, a device name, the characters ? and :, and a
  // control byte are each refused before anything is written.
  const std::vector<std::string> titles = {"..\\..\\x", "../y", "/etc/vexa-escape", "CON",
                                           "a?b",       "c:d",  "e\x01"};
  for (const std::string& title : titles) {
    AddRow(title, Url("/a.jpg"));
  }
  EXPECT_EQ(Reasons(program_), std::vector<std::string>(titles.size(), "name refused"));
  EXPECT_EQ(Statuses(), std::vector<std::string>(titles.size(), kNotSaved));
  EXPECT_TRUE(Files().empty());
  // The absolute title must not have created a file at its own path outside the scratch root.
  EXPECT_FALSE(fs::exists("/etc/vexa-escape.jpg"));
}

TEST_F(DownloadTest, ANameLongerThanTheFileSystemAllowsFailsAndLeavesNothing) {
  Serve("/a.jpg", Picture(PictureBytes(1, 3000)));
  std::string title;
  for (int i = 0; i < 90; ++i) {
    title += "山";  // 270 bytes in UTF-8, over the 255 a Linux name may take
  }
  AddRow(title, Url("/a.jpg"));
  EXPECT_EQ(Reasons(program_), std::vector<std::string>{"name refused"});
  EXPECT_EQ(Statuses(), std::vector<std::string>{kNotSaved});
  EXPECT_TRUE(Files().empty());
}

TEST_F(DownloadTest, AFolderNameThatLeavesTheProgramDirectoryIsNeverMade) {
  Serve("/a.jpg", Picture(PictureBytes(1, 3000)));
  AddRow("t", Url("/a.jpg"));
  // Each folder name gets its own press of the same row, and each press must mark the row failed.
  for (const Text& folder : {Text(".."), Text("..\\escape"), Text("/tmp/vexa-escape")}) {
    window_->ReplaceDownloadFolderName(folder);
    DownloadEverything();
    EXPECT_EQ(Statuses(), std::vector<std::string>{kNotSaved});
  }
  EXPECT_TRUE(Files().empty());
  // "..\\escape" would resolve under root_, since program_'s parent is the scratch root.
  EXPECT_FALSE(fs::exists(root_.Path() / "escape"));
  EXPECT_FALSE(fs::exists("/tmp/vexa-escape"));
}

}  // namespace
}  // namespace vexa
