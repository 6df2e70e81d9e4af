/*
 * Drives a real MainWindow through its named child widgets: tests type addresses into the boxes,
 * click buttons and pump Qt events until status texts, rows or worker threads reach an expected
 * state. Scripted TestHttpServer instances answer album pages, user pages and pictures, and their
 * delays and held bodies create the ordering and refill cases. The last two tests work through the
 * window's GuiThreadWindow, got from Operations(). They write cells and read file naming from
 * other threads, and check that writes reach the list in batched repaints and that reads never
 * wait for the window's thread. Each test builds its own window, server and scratch folder.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/gui_thread_window.h"
#include "download/download_all.h"
#include "gallery/collection_query.h"
#include "http/connections/host_places.h"
#include "tests/app/window_driver.h"
#include "tests/support/case_name.h"
#include "tests/support/held_collection_site.h"
#include "tests/support/http_client_setup.h"
#include "tests/support/scratch_directory.h"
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

// Page host handed, through Text(), as the first window setting; tests that never query pair it
// with an unused picture host and a nonexistent program folder.
constexpr std::string_view kPageHost = "http://www.vexa.example";

// One expected child widget: the object name that Find looks it up by, its geometry relative to
// the window and, when not null, its expected text property.
struct ControlCase {
  const char* name;
  QRect geometry;
  const char* caption;  // of buttons and the check box
};

// Checks the fixed layout after show(): every control sits at its rectangle, the list has five
// headed columns and no rows, and the status bar splits its 602-pixel width into 400 + 202.
TEST(MainWindowTest, LaysOutEveryControlByName) {
  MainWindow window({Text(kPageHost), "http://img.vexa.example/", "/nonexistent"});
  window.show();
  EXPECT_EQ(window.windowTitle().toStdString(), "Vexa图片下载");
  // No window manager frames the window here: the client area is the whole
  // window.
  EXPECT_EQ(window.frameGeometry(), QRect(50, 50, 602, 413));
  EXPECT_EQ(window.geometry(), QRect(50, 50, 602, 413));
  const QIcon icon = window.windowIcon();
  // The icon must draw to a non-null 64×64 pixmap, which needs Qt's SVG image plugin at run time.
  EXPECT_FALSE(icon.pixmap(64, 64).isNull()) << "Qt's SVG plugins did not draw the icon";

  const ControlCase controls[] = {
      {"编辑框1", {10, 9, 294, 32}, nullptr},        {"编辑框2", {10, 50, 360, 32}, nullptr},
      {"选择框1", {312, 16, 64, 16}, "异形字"},      {"查询相册", {375, 4, 80, 40}, "查询相册"},
      {"查询图集", {375, 46, 80, 40}, "查询图集"},   {"下载图片", {461, 3, 125, 82}, "下载全部"},
      {"超级列表框3", {2, 89, 592, 274}, nullptr},   {"状态条1", {0, 393, 602, 20}, nullptr}};
  // SCOPED_TRACE tags each failure with the control name, and ASSERT_NE stops the test before a
  // missing widget is dereferenced.
  for (const ControlCase& control : controls) {
    SCOPED_TRACE(control.name);
    const QWidget* widget = Find<QWidget>(window, control.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), control.geometry);
    if (control.caption != nullptr) {
      // Reading the generic "text" property lets buttons and the check box share one check without
      // casts.
      EXPECT_EQ(widget->property("text").toString().toStdString(), control.caption);
    }
  }
  EXPECT_FALSE(Find<QCheckBox>(window, "选择框1")->isChecked());

  const auto* list = Find<QTreeView>(window, "超级列表框3");
  const char* headers[] = {"标题", "链接", "长度", "宽度", "提示"};
  const int widths[] = {120, 250, 50, 50, 110};
  ASSERT_EQ(list->model()->columnCount(), 5);
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString().toStdString(),
              headers[column]);
    EXPECT_EQ(list->columnWidth(column), widths[column]);
  }
  EXPECT_EQ(ShownRows(window), 0);

  const QList<QLabel*> parts = StatusParts(window);
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(parts[0]->geometry(), QRect(0, 0, 400, 20));
  EXPECT_EQ(parts[1]->geometry(), QRect(400, 0, 202, 20));
  EXPECT_TRUE(parts[0]->text().isEmpty());
  EXPECT_TRUE(parts[1]->text().isEmpty());
  // The default download folder name is compared as raw bytes in the window's narrow encoding, not
  // as UTF-8.
  EXPECT_EQ(window.Operations().DownloadFolderName(), "\xCD\xBC\xBC\xAF");
}

// The hint logic switches this Text palette role between grey and black.
QColor TextColour(const QLineEdit& box) { return box.palette().color(QPalette::Text); }

TEST(MainWindowTest, AddressHintsAreTextThatEveryFocusGainErases) {
  MainWindow window({Text(kPageHost), "http://img.vexa.example/", "/nonexistent"});
  window.show();
  // The window is made active so that setFocus below gives real keyboard focus.
  QApplication::setActiveWindow(&window);
  auto* album = Find<QLineEdit>(window, "编辑框1");
  auto* user = Find<QLineEdit>(window, "编辑框2");
  // Colour of a box that shows its hint, or that lost focus while holding text.
  const QColor grey(0x80, 0x80, 0x80);
  // The hints are the boxes' texts, so the queries read them as they are.
  EXPECT_EQ(album->text().toStdString(), "粘贴相册地址，如：http://www.vexa.example/works/470626");
  EXPECT_EQ(user->text().toStdString(), "粘贴图集地址，如：http://www.vexa.example/users/653060");
  // AddressText hands back the box's text converted by Utf8ToAnsi, so a query on an untouched box
  // reads the hint itself.
  EXPECT_EQ(window.AddressText(AddressBox::UserPage),
            Utf8ToAnsi("粘贴图集地址，如：http://www.vexa.example/users/653060"));
  EXPECT_EQ(TextColour(*album), grey);
  EXPECT_EQ(album->palette().color(QPalette::Base), QColor(Qt::white));

  album->setFocus();
  // Focus changes only arrive through events, so each check first waits until the box really has
  // focus.
  ProcessEventsUntil([&] { return album->hasFocus(); });
  EXPECT_TRUE(album->text().isEmpty());
  EXPECT_EQ(TextColour(*album), QColor(Qt::black));

  // Pasted text survives losing focus, but the box turns grey again, as with a hint.
  album->setText("http://example.test/works/1");
  user->setFocus();
  ProcessEventsUntil([&] { return user->hasFocus(); });
  EXPECT_EQ(album->text().toStdString(), "http://example.test/works/1");
  EXPECT_EQ(TextColour(*album), grey);
  EXPECT_TRUE(user->text().isEmpty());

  // Leaving an empty box keeps it empty; coming back erases what was pasted.
  album->setFocus();
  ProcessEventsUntil([&] { return album->hasFocus(); });
  // Every focus gain erases the box, pasted text included, while the user box that was left empty
  // stays empty and grey.
  EXPECT_TRUE(album->text().isEmpty());
  EXPECT_TRUE(user->text().isEmpty());
  EXPECT_EQ(TextColour(*user), grey);
}

TEST(MainWindowTest, AnAlbumAddressBecomesRowsAndThenFilesOnDisk) {
  const std::vector<AlbumEntry> entries = {{"2019/11/1/a.jpg", 1080, 720},
                                           {"2019/11/1/b.jpg", 800, 600},
                                           {"2019/11/2/c.jpg", 640, 480}};
  // Each picture's body is a fixed four-byte prefix followed by its path, so a saved file shows
  // which entry it came from.
  const auto picture = [](const std::string& path) { return "\xFF\xD8\xFF\xE0 of " + path; };
  TestHttpServer site([&](const RecordedRequest& request) {
    if (request.Target() == "/works/470626") {
      return Reply("HTTP/1.1 200 OK", AlbumPage("相册 秋日山居", entries));
    }
    // substr(10) drops "/pictures/" so the path matches an entry: "/pictures/2019/11/2/c.jpg"
    // gives "2019/11/2/c.jpg".
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", picture(request.Target().substr(10)));
    reply.headerLines.push_back("Content-Type: image/jpeg");
    return reply;
  });
  const ScratchDirectory scratch("vexa-window");
  const fs::path& program = scratch.Path();

  // The picture base is this server's /pictures/, so downloads come back here; the scratch folder
  // is the program directory that files are saved under.
  MainWindow window({Text(kPageHost), site.Url("/pictures/"), program});
  window.show();
  auto* album = Find<QLineEdit>(window, "编辑框1");
  album->setText(QString::fromStdString(site.Url("/works/470626")));
  Find<QPushButton>(window, "查询相册")->click();
  const QList<QLabel*> parts = StatusParts(window);
  // The count in part 1 is the query's last write, so once it is non-empty the rows are in place.
  ProcessEventsUntil([&] { return !parts[1]->text().isEmpty(); });

  EXPECT_EQ(parts[0]->text().toStdString(), "相册正常查询");
  EXPECT_EQ(parts[1]->text().toStdString(), "查询结果：共找到3张图片");
  ASSERT_EQ(ShownRows(window), 3);
  // A title is the album title after its first space plus a 1-based index: "相册 秋日山居" gives
  // "秋日山居1".
  EXPECT_EQ(ShownCell(window, 0, 0), "秋日山居1");
  EXPECT_EQ(ShownCell(window, 2, 1), site.Url("/pictures/2019/11/2/c.jpg"));
  EXPECT_EQ(ShownCell(window, 1, 2), "800");
  EXPECT_EQ(ShownCell(window, 1, 3), "600");

  Find<QPushButton>(window, "下载图片")->click();
  // Status cells fill in as downloads finish; once all three are set, WaitForWorkerThreads lets
  // the workers exit before files are read.
  ProcessEventsUntil([&] {
    for (int row = 0; row < 3; ++row) {
      if (ShownCell(window, row, 4).empty()) {
        return false;
      }
    }
    return true;
  });
  ASSERT_TRUE(WaitForWorkerThreads(10min));
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(ShownCell(window, row, 4), "下载成功");
    // Files land in program/图集 named by title: row 0 gives 秋日山居1.jpg.
    const fs::path file = program / "图集" / ("秋日山居" + std::to_string(row + 1) + ".jpg");
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(ReadFile(file), picture(entries[static_cast<std::size_t>(row)].path));
  }
}

TEST(MainWindowTest, ACollectionListsEveryRowOfEveryAlbumAndCountsThemAll) {
  // Album N has N % 4 + 1 pictures; the pages answer at once, in an order
  // that the server's small, scattered delays shuffle.
  constexpr int kAlbums = 50;
  // Links carry a HOST placeholder because the server's origin is known only once it exists; the
  // handler reads them by reference and so sees the replaced ones.
  std::vector<std::string> links;
  std::set<std::string> expectedTitles;
  for (int album = 1; album <= kAlbums; ++album) {
    links.push_back("http://HOST/works/" + std::to_string(album));
    // Album 5 has 5 % 4 + 1 = 2 pictures, "album5-1" and "album5-2"; over 50 albums that makes 125
    // titles.
    for (int picture = 1; picture <= album % 4 + 1; ++picture) {
      expectedTitles.insert("album" + std::to_string(album) + "-" + std::to_string(picture));
    }
  }
  TestHttpServer site([&](const RecordedRequest& request) {
    const std::string target = request.Target();
    if (target == "/users/1") {
      return Reply("HTTP/1.1 200 OK", UserPage("someone", links));
    }
    // Any target other than the user page is read as "/works/N", and atoi takes N.
    const int album = std::atoi(target.c_str() + std::string("/works/").size());
    ScriptedReply reply = Reply(
        "HTTP/1.1 200 OK", AlbumPage("an album" + std::to_string(album) + "-",
                                     NumberedEntries(std::to_string(album), album % 4 + 1)));
    // Delays of album × 7 % 5 ms: albums 1 to 5 wait 2, 4, 1, 3 and 0 ms, so answers come back out
    // of order.
    reply.delay = std::chrono::milliseconds(album * 7 % 5);
    return reply;
  });
  for (std::string& link : links) {
    // Replaces the 4 characters of "HOST" before the click, so the user page lists reachable
    // albums.
    link.replace(link.find("HOST"), 4, site.Origin());
  }
  MainWindow window({Text(kPageHost), "http://img.vexa.example/", "/nonexistent"});
  window.show();
  Find<QLineEdit>(window, "编辑框2")->setText(QString::fromStdString(site.Url("/users/1")));
  Find<QPushButton>(window, "查询图集")->click();
  ProcessEventsUntilWorkersEnd(window);

  std::set<std::string> titles;
  for (int row = 0; row < ShownRows(window); ++row) {
    titles.insert(ShownCell(window, row, 0));
  }
  // Sets ignore arrival order; comparing the row count with the set size also rules out duplicate
  // rows.
  EXPECT_EQ(titles, expectedTitles);
  EXPECT_EQ(ShownRows(window), static_cast<int>(expectedTitles.size()));
  EXPECT_EQ(StatusParts(window)[1]->text().toStdString(),
            "查询结果：共找到" + std::to_string(expectedTitles.size()) + "张图片");
}

// A query pressed while a collection still lists: its button, its address
// box and its address on the later site.
struct LaterQueryCase {
  const char* name;
  const char* button;
  const char* box;
  const char* path;
};

class LaterQueryWindowTest : public testing::TestWithParam<LaterQueryCase> {};

// The collection's first albums are at the host and the rest wait for their
// places when the later query clears the list; the clear ends the fetches
// under way and those waiting, none of their rows or texts may show, and no
// album page is asked for after it.
TEST_P(LaterQueryWindowTest, ListsAndCountsOnlyTheLaterQuerysRows) {
  const LaterQueryCase& later = GetParam();
  HeldCollectionSite earlier(20, 3);
  LaterSite laterSite;
  MainWindow window({Text(kPageHost), "http://img.vexa.example/", "/nonexistent"});
  window.show();
  Find<QLineEdit>(window, "编辑框2")->setText(QString::fromStdString(earlier.Url("/users/1")));
  Find<QPushButton>(window, "查询图集")->click();
  ProcessEventsUntil([&] {
    // Waits until the earlier host's running plus waiting album fetches reach
    // kMostLiveCollectionAlbums, so fetches are both under way and queued when the list is
    // cleared.
    const HostPlaces::Use use = RequestPlaces().UseOf(earlier.Origin());
    return use.running + use.waiting == kMostLiveCollectionAlbums;
  });
  // The later query goes to a second server, so its requests are counted apart from the held ones.
  Find<QLineEdit>(window, later.box)->setText(QString::fromStdString(laterSite.Url(later.path)));
  Find<QPushButton>(window, later.button)->click();
  // The later query asks for its page once it has cleared the list.
  ProcessEventsUntil([&] { return laterSite.Requests() > 0; });
  // Held album answers are released only after the clear, so any row they could still add would
  // show up below.
  earlier.Release();
  ProcessEventsUntilWorkersEnd(window);

  std::vector<std::string> titles;
  for (int row = 0; row < ShownRows(window); ++row) {
    titles.push_back(ShownCell(window, row, 0));
  }
  // Exactly the later site's three rows, in order, with nothing left over from the collection.
  EXPECT_EQ(titles, (std::vector<std::string>{"new1", "new2", "new3"}));
  const QList<QLabel*> parts = StatusParts(window);
  EXPECT_EQ(parts[0]->text().toStdString(), "相册正常查询");
  EXPECT_EQ(parts[1]->text().toStdString(),
            "查询结果：共找到" + std::to_string(ShownRows(window)) + "张图片");
  // Only fetches that held one of the host's places had reached the earlier server.
  EXPECT_LE(earlier.AlbumRequests(), std::size_t{kRequestsPerHost});
}

INSTANTIATE_TEST_SUITE_P(Cases, LaterQueryWindowTest,
                         testing::Values(LaterQueryCase{"Album", "查询相册", "编辑框1", "/works/new"},
                                         LaterQueryCase{"Collection", "查询图集", "编辑框2",
                                                        "/users/2"}),
                         CaseName());

TEST(MainWindowTest, AListRefilledWhileItsDownloadsRunGetsNothingOfTheOldOnes) {
  // More rows than download workers live at once, so that rows wait to
  // start when the list is refilled.
  constexpr int kOldRows = kMostLiveDownloads + 16;
  constexpr int kNewRows = 3;
  // Old picture requests expected at the server at once; the rest wait for a place.
  constexpr std::size_t kHostPlaces = 4;
  constexpr std::size_t kSize = 5000;
  // HTTP timeouts for this test are set from kHeldAnswersStay while heldAnswersStay lives.
  const ScopedHttpTimeouts heldAnswersStay(kHeldAnswersStay);
  std::promise<void> release;
  // A shared future lets every held reply wait on the one release.
  const std::shared_future<void> released = release.get_future().share();
  TestHttpServer site([&](const RecordedRequest& request) {
    const std::string target = request.Target();
    if (target == "/works/old") {
      return Reply("HTTP/1.1 200 OK", AlbumPage("相册 旧", NumberedEntries("old", kOldRows)));
    }
    if (target == "/works/new") {
      return Reply("HTTP/1.1 200 OK", AlbumPage("相册 新", NumberedEntries("new", kNewRows)));
    }
    // The number after the last '/' picks which PictureBytes to send.
    const int number = std::atoi(target.c_str() + target.rfind('/') + 1);
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", PictureBytes(number, kSize));
    if (target.starts_with("/pictures/old/")) {
      // The old pictures send their first bytes and wait.
      reply.end = BodyEnd::Hold;
      reply.sentBytes = 100;
      reply.resume = released;
    }
    return reply;
  });
  // Counts recorded requests whose target starts with folder.
  const auto requestsUnder = [&](std::string_view folder) {
    std::size_t count = 0;
    for (const RecordedRequest& request : site.Requests()) {
      count += request.Target().starts_with(folder) ? 1 : 0;
    }
    return count;
  };
  const ScratchDirectory scratch("vexa-window");
  const fs::path& program = scratch.Path();
  MainWindow window({Text(kPageHost), site.Url("/pictures/"), program});
  window.show();
  auto* album = Find<QLineEdit>(window, "编辑框1");
  const auto queryAlbum = [&](const std::string& target, int rows) {
    album->setText(QString::fromStdString(site.Url(target)));
    Find<QPushButton>(window, "查询相册")->click();
    // The query's last act is the count; downloads may still run.
    const std::string count = "查询结果：共找到" + std::to_string(rows) + "张图片";
    ProcessEventsUntil([&] { return StatusParts(window)[1]->text().toStdString() == count; });
  };
  queryAlbum("/works/old", kOldRows);
  Find<QPushButton>(window, "下载图片")->click();
  // Waits until the host's places are all taken by old pictures, leaving the other old rows
  // queued.
  ProcessEventsUntil([&] { return requestsUnder("/pictures/old/") == kHostPlaces; });

  queryAlbum("/works/new", kNewRows);
  // Asserting the first new title proves the refill took place before the old downloads are
  // judged.
  ASSERT_EQ(ShownCell(window, 0, 0), "新1");
  // The refill ends the old answers, though their host sends nothing more.
  const bool oldEnded = ProcessEventsUntilWorkersEnd(window, QDeadlineTimer(std::chrono::minutes(5)));
  // Released before the assertion, so a failure does not leave the server's held replies waiting.
  release.set_value();
  ASSERT_TRUE(oldEnded);

  // Only the answers under way at the refill were asked for, they left
  // their host's places and no file, and no new row was marked.
  EXPECT_EQ(DownloadPlaces().UseOf(site.Origin()), HostPlaces::Use{});
  EXPECT_EQ(requestsUnder("/pictures/old/"), kHostPlaces);
  EXPECT_EQ(requestsUnder("/pictures/new/"), 0U);
  // No partial body of an old picture was written anywhere under the program folder.
  EXPECT_TRUE(RegularFiles(program).empty());
  for (int row = 0; row < kNewRows; ++row) {
    EXPECT_EQ(ShownCell(window, row, 4), "");
  }

  // A second download run shows that the refilled list still downloads normally.
  Find<QPushButton>(window, "下载图片")->click();
  ProcessEventsUntilWorkersEnd(window);
  for (int row = 0; row < kNewRows; ++row) {
    EXPECT_EQ(ShownCell(window, row, 4), "下载成功");
    EXPECT_EQ(ReadFile(program / "图集" / ("新" + std::to_string(row + 1) + ".jpg")),
              PictureBytes(row + 1, kSize));
  }
  // Only the three new files exist.
  EXPECT_EQ(RegularFiles(program).size(), std::size_t{kNewRows});
}

TEST(MainWindowTest, CellWritesFromWorkersReachTheirRowsInOneRepaintAndSkipRowsThatWent) {
  MainWindow window({Text(kPageHost), "http://img.vexa.example/", "/nonexistent"});
  window.show();
  GuiThreadWindow& operations = window.Operations();
  // ClearPictures' result goes straight to AppendPictures; the first fill only yields a row id
  // that the second clear removes.
  operations.AppendPictures(operations.ClearPictures(), {{"gone", "a", "1", "1"}});
  const RowId gone = operations.ListedRows().at(0).id;
  operations.AppendPictures(operations.ClearPictures(), {{"one", "b", "1", "1"},
                                                         {"two", "c", "1", "1"},
                                                         {"three", "d", "1", "1"}});
  const std::vector<ListedRow> rows = operations.ListedRows();
  // Each dataChanged emission counts as one repaint.
  int repaints = 0;
  QObject::connect(Find<QTreeView>(window, "超级列表框3")->model(),
                   &QAbstractItemModel::dataChanged, [&] { ++repaints; });

  // Workers write and go on at once; the window applies the writes later.
  std::thread worker([&] {
    operations.SetCellText(gone, PictureColumn::Status, "\xCF\xC2\xD4\xD8\xB3\xC9\xB9\xA6");
    operations.SetCellText(rows[0].id, PictureColumn::Status, "\xCF\xC2\xD4\xD8\xB3\xC9\xB9\xA6");
    operations.SetCellText(rows[2].id, PictureColumn::Status, "\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC");
  });
  // Joining before events run means all three writes are queued when the window applies them.
  worker.join();
  ProcessEventsUntil([&] { return operations.Settled(); });

  EXPECT_EQ(ShownRows(window), 3);
  EXPECT_EQ(ShownCell(window, 0, 4), "下载成功");
  // The untouched middle row stays empty, and the write to the removed row is dropped.
  EXPECT_EQ(ShownCell(window, 1, 4), "");
  EXPECT_EQ(ShownCell(window, 2, 4), "下载失败");
  // Writes to rows 0 and 2 arrive in a single dataChanged.
  EXPECT_EQ(repaints, 1);

  // A write soon after a repaint reaches the list in a repaint of its own.
  std::thread late([&] {
    operations.SetCellText(rows[1].id, PictureColumn::Status, "\xCF\xC2\xD4\xD8\xB3\xC9\xB9\xA6");
  });
  late.join();
  ProcessEventsUntil([&] { return operations.Settled(); });
  EXPECT_EQ(ShownCell(window, 1, 4), "下载成功");
  EXPECT_EQ(repaints, 2);
}

TEST(MainWindowTest, WorkersReadWhatNamesAFileWithoutWaitingForTheWindowsThread) {
  MainWindow window({Text(kPageHost), "http://img.vexa.example/", "/nonexistent"});
  GuiThreadWindow& operations = window.Operations();
  operations.AppendPictures(operations.ClearPictures(), {{"gone", "a", "1", "1"}});
  const RowId gone = operations.ListedRows().at(0).id;
  operations.AppendPictures(operations.ClearPictures(), {{"one", "b", "1", "1"}, {"two", "c", "1", "1"}});
  const RowId second = operations.ListedRows().at(1).id;
  auto* numbered = Find<QCheckBox>(window, "选择框1");
  // Reads run on another thread while the window's thread blocks in wait_for, so an answer proves
  // the read needed no events.
  const auto readOnAWorker = [&] {
    // The window's thread runs no events while it waits here: a read that
    // needed it would never be answered.
    auto read = std::async(std::launch::async, [&] {
      return std::pair{operations.FileNamingOf(gone), operations.FileNamingOf(second)};
    });
    const bool answered = read.wait_for(1min) == std::future_status::ready;
    if (!answered) {
      operations.Stop();  // lets the stuck reader go
    }
    EXPECT_TRUE(answered);
    // After Stop even an unanswered read returns, so get() cannot hang the test.
    return read.get();
  };

  auto [goneNaming, secondNaming] = readOnAWorker();
  // A removed row reads as an empty title.
  EXPECT_EQ(goneNaming.title, "");
  EXPECT_EQ(secondNaming.title, "two");
  EXPECT_FALSE(secondNaming.numbered);

  // What a worker reads is the list itself, once a write has reached it.
  numbered->setChecked(true);
  // The write is queued even from the window's thread, hence the wait for Settled before reading.
  operations.SetCellText(second, PictureColumn::Title, "renamed");
  ProcessEventsUntil([&] { return operations.Settled(); });
  std::tie(goneNaming, secondNaming) = readOnAWorker();
  EXPECT_TRUE(secondNaming.numbered);
  EXPECT_EQ(secondNaming.title, "renamed");

  numbered->setChecked(false);
  // The check box state is read at once, with no events processed after setChecked.
  EXPECT_FALSE(readOnAWorker().second.numbered);
  operations.Stop();
  // After Stop, reads give an empty title.
  EXPECT_EQ(readOnAWorker().second.title, "");
}

}  // namespace
}  // namespace vexa
