// The bundled sample site, and the whole job on it as a newcomer meets it:
// the real window lists the hint's album, an album in the fallback form and
// the user's albums, and saves every picture in the author's folder; so does
// vexa-cli from a terminal.
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/gui_thread_window.h"
#include "app/main_window.h"
#include "sample/sample_site.h"
#include "tests/app/window_driver.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_http_server.h"
#include "text/page_conversion.h"

namespace vexa {
namespace {

using namespace testing_support;
using sample::AlbumEntry;
using sample::SampleAlbum;
using sample::SampleAlbums;
namespace fs = std::filesystem;

// The files below `folder` with their bytes, by their paths relative to it.
std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::path& file : RegularFiles(folder)) {
    files[fs::relative(file, folder).string()] = ReadFile(file);
  }
  return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& file : files) {
    names.push_back(file.first);
  }
  return names;
}

// The sample site, written for a loopback server's address and served by it
// as a web server serves files.
class SampleSiteServer {
 public:
  SampleSiteServer()
      : server_([this](const RecordedRequest& request) { return Answer(request); }),
        writeFailure_(sample::WriteSampleSite(folder_.Path(), PageHost())) {}
  SampleSiteServer(const SampleSiteServer&) = delete;
  SampleSiteServer& operator=(const SampleSiteServer&) = delete;

  const std::optional<std::string>& WriteFailure() const { return writeFailure_; }
  std::string PageHost() const { return "http://" + server_.Origin(); }
  std::string PictureBaseAddress() const { return PageHost() + std::string(sample::PicturesPath); }
  // The file behind a path of the site.
  fs::path File(std::string_view sitePath) const {
    return folder_.Path() / std::string(sitePath.substr(1));
  }

 private:
  ScriptedReply Answer(const RecordedRequest& request) {
    const std::string target = request.Target();
    if (target.find("..") != std::string::npos || !fs::is_regular_file(File(target))) {
      return Reply("HTTP/1.1 404 Not Found", "no such file");
    }
    ScriptedReply reply = Reply("HTTP/1.1 200 OK", ReadFile(File(target)));
    reply.headerLines.push_back(target.ends_with(".jpg")
                                    ? "Content-Type: image/jpeg"
                                    : "Content-Type: text/html; charset=utf-8");
    return reply;
  }

  ScratchDirectory folder_{"vexa-sample-site"};
  TestHttpServer server_;
  const std::optional<std::string> writeFailure_;
};

// A row of the picture list as the window shows it: title, address, the two
// size cells and the status.
using ShownRow = std::vector<std::string>;

std::vector<ShownRow> RowsShown(const QWidget& window) {
  std::vector<ShownRow> rows;
  for (int row = 0; row < ShownRows(window); ++row) {
    rows.push_back({ShownCell(window, row, 0), ShownCell(window, row, 1), ShownCell(window, row, 2),
                    ShownCell(window, row, 3), ShownCell(window, row, 4)});
  }
  return rows;
}

// The rows that `album` should give, with `status` in every status cell.
std::vector<ShownRow> RowsOf(const SampleAlbum& album, const std::string& pictureBaseAddress,
                             const std::string& status) {
  std::vector<ShownRow> rows;
  for (std::size_t i = 0; i < album.pictures.size(); ++i) {
    const AlbumEntry& entry = album.pictures[i];
    rows.push_back({album.title + std::to_string(i + 1), pictureBaseAddress + entry.path,
                    std::to_string(entry.width), std::to_string(entry.height), status});
  }
  return rows;
}

std::vector<ShownRow> Sorted(std::vector<ShownRow> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The rows of every album, sorted, with `status` in every status cell.
std::vector<ShownRow> SortedRowsOfAll(const std::string& pictureBaseAddress,
                                      const std::string& status) {
  std::vector<ShownRow> rows;
  for (const SampleAlbum& album : SampleAlbums()) {
    const std::vector<ShownRow> ofAlbum = RowsOf(album, pictureBaseAddress, status);
    rows.insert(rows.end(), ofAlbum.begin(), ofAlbum.end());
  }
  return Sorted(std::move(rows));
}

// The files that downloading every album into `folder` saves, with the
// bytes of the site's pictures, by their paths below the program directory.
std::map<std::string, std::string> SavedPictures(const SampleSiteServer& site,
                                                 const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const SampleAlbum& album : SampleAlbums()) {
    for (std::size_t i = 0; i < album.pictures.size(); ++i) {
      files[folder + "/" + album.title + std::to_string(i + 1) + ".jpg"] =
          ReadFile(site.File(std::string(sample::PicturesPath) + album.pictures[i].path));
    }
  }
  return files;
}

// The files below `folder` are those of `expected`, byte for byte.
void ExpectFilesBelow(const fs::path& folder, const std::map<std::string, std::string>& expected) {
  const std::map<std::string, std::string> written = FilesBelow(folder);
  EXPECT_EQ(Names(written), Names(expected));
  for (const auto& [name, bytes] : expected) {
    EXPECT_TRUE(written.contains(name) && written.at(name) == bytes) << name;
  }
}

class SampleSiteTest : public ::testing::Test {
 protected:
  // Clicks a button and lets the workers it starts finish.
  void Press(const char* button) {
    Find<QPushButton>(window_, button)->click();
    ProcessEventsUntilWorkersEnd(window_);
  }
  std::string Status(int part) const { return StatusParts(window_)[part]->text().toStdString(); }

  SampleSiteServer site_;
  ScratchDirectory program_{"vexa-sample-program"};
  MainWindow window_{{site_.PageHost(), site_.PictureBaseAddress(), program_.Path()}};
};

TEST_F(SampleSiteTest, ANewcomerListsBothWaysAndSavesEveryPictureInTheAuthorsFolder) {
  ASSERT_EQ(site_.WriteFailure(), std::nullopt);
  window_.show();
  const std::vector<SampleAlbum>& albums = SampleAlbums();
  const std::string base = site_.PictureBaseAddress();

  // The hint is the album box's text, and its address is the first album.
  Press("查询相册");
  EXPECT_EQ(Status(0), "相册正常查询");
  EXPECT_EQ(Status(1), "查询结果：共找到12张图片");
  EXPECT_EQ(RowsShown(window_), RowsOf(albums[0], base, ""));

  // The album whose entries only the fallback pattern reads.
  ASSERT_TRUE(albums[2].fallbackForm);
  Find<QLineEdit>(window_, "编辑框1")
      ->setText(QString::fromStdString(site_.PageHost() + albums[2].path));
  Press("查询相册");
  EXPECT_EQ(Status(0), "相册查询失败，自动切换查询方式");
  EXPECT_EQ(Status(1), "查询结果：共找到12张图片");
  EXPECT_EQ(RowsShown(window_), RowsOf(albums[2], base, ""));

  // The user page of the second hint lists every album, in whatever order
  // the albums arrive, and names the download folder after the author.
  Press("查询图集");
  EXPECT_EQ(window_.Operations().DownloadFolderName(), Utf8ToAnsi(sample::AuthorName));
  EXPECT_EQ(Status(1), "查询结果：共找到36张图片");
  EXPECT_EQ(Sorted(RowsShown(window_)), SortedRowsOfAll(base, ""));

  // Every picture lands in the author's folder with the site's bytes.
  Press("下载图片");
  EXPECT_EQ(Sorted(RowsShown(window_)), SortedRowsOfAll(base, "下载成功"));
  ExpectFilesBelow(program_.Path(), SavedPictures(site_, std::string(sample::AuthorName)));
}

TEST(SampleSiteConsoleTest, VexaCliSavesTheUserPagesPicturesInTheAuthorsFolder) {
  SampleSiteServer site;
  ASSERT_EQ(site.WriteFailure(), std::nullopt);
  const ScratchDirectory into("vexa-sample-cli");
  const ChildOutcome run = RunChild(
      VEXA_CLI_PROGRAM,
      {"user", site.PageHost() + std::string(sample::UserPagePath), "--download", "--picture-base",
       site.PictureBaseAddress(), "--into", into.Path().string()},
      into.Path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // One status line per picture, every one of them saved.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 36);
  EXPECT_EQ(run.out.find("下载失败"), std::string::npos);
  ExpectFilesBelow(into.Path(), SavedPictures(site, std::string(sample::AuthorName)));
}

TEST(SampleSiteFilesTest, EveryPictureIsASmallJpegOfTheSizeItsPageAnnounces) {
  ScratchDirectory site("vexa-sample-site");
  ASSERT_EQ(sample::WriteSampleSite(site.Path(), "http://127.0.0.1:1"), std::nullopt);
  std::set<std::string> distinct;
  int pictures = 0;
  for (const SampleAlbum& album : SampleAlbums()) {
    for (const AlbumEntry& entry : album.pictures) {
      SCOPED_TRACE(entry.path);
      const fs::path file = site.Path() / "pictures" / entry.path;
      QImage image;
      ASSERT_TRUE(image.load(QString::fromStdString(file.string()), "JPEG"));
      EXPECT_EQ(image.size(), QSize(entry.width, entry.height));
      EXPECT_LT(fs::file_size(file), 16U * 1024U);
      distinct.insert(ReadFile(file));
      ++pictures;
    }
  }
  EXPECT_EQ(pictures, 36);
  EXPECT_EQ(distinct.size(), 36U);
}

TEST(SampleSiteFilesTest, WritingTheSiteTwiceGivesTheSameFiles) {
  ScratchDirectory first("vexa-sample-site");
  ScratchDirectory second("vexa-sample-site");
  ASSERT_EQ(sample::WriteSampleSite(first.Path(), "http://127.0.0.1:18470"), std::nullopt);
  ASSERT_EQ(sample::WriteSampleSite(second.Path(), "http://127.0.0.1:18470"), std::nullopt);
  const std::map<std::string, std::string> files = FilesBelow(first.Path());
  EXPECT_EQ(files.size(), 3U + 1U + 36U);
  EXPECT_TRUE(files == FilesBelow(second.Path()));
}

}  // namespace
}  // namespace vexa
