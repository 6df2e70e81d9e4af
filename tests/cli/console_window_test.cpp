/*
 * Tests the console window, which takes the calls a download run makes on a picture window and
 * turns them into output. Status changes become lines on the out stream, tab-separated or JSON,
 * and status-bar texts become notes on the error stream. The fixture builds a window over two
 * string streams, lists two rows in a fresh listing and hands out their row ids. Each test then
 * drives cell, status and report calls and reads back the streams, the counts in Marks and the
 * rows. Later tests cover stale listings, Stop and Close, and the progress line of ConsoleOutput.
 */
#include "cli/console_window.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "download/download_all.h"
#include "text/page_conversion.h"
#include "window/download_folder_name.h"

namespace vexa {
namespace {

class ConsoleWindowTest : public testing::Test {
 protected:
  // Each call makes a new window, replacing any earlier one, and lists t1 and t2 under a listing
  // kept in listing_. numbered and format stand for what the command line would give.
  ConsoleWindow& Window(bool numbered = false, LineFormat format = LineFormat::Tabs) {
    window_ = std::make_unique<ConsoleWindow>(
        ConsoleControls{"http://h/works/1", "http://h/users/2", numbered, format}, output_);
    listing_ = window_->ClearPictures();
    window_->AppendPictures(
        listing_, {{"t1", "http://p/1.jpg", "1", "2"}, {"t2", "http://p/2.jpg", "3", "4"}});
    return *window_;
  }
  // Ids follow list order, so Id(0) is t1. at() throws rather than reading past the two rows.
  RowId Id(int index) { return window_->ListedRows().at(static_cast<std::size_t>(index)).id; }

  std::ostringstream out_;
  std::ostringstream err_;
  // Declared after the streams, so both exist when this is built. false means no terminal, so no
  // progress line mixes into err_.
  const std::shared_ptr<ConsoleOutput> output_ = std::make_shared<ConsoleOutput>(out_, err_, false);
  std::unique_ptr<ConsoleWindow> window_;
  // The listing that the two rows were listed in.
  ListingId listing_;
};

// Lines come out in the order statuses are set, not in row order. Each line carries title, address
// and status, separated by tabs.
TEST_F(ConsoleWindowTest, EachStatusADownloadWritesIsPrintedAndCounted) {
  ConsoleWindow& window = Window();
  window.SetCellText(Id(1), PictureColumn::Status, PictureNotSaved);
  window.SetCellText(Id(0), PictureColumn::Status, PictureSaved);
  EXPECT_EQ(out_.str(), "t2\thttp://p/2.jpg\t下载失败\nt1\thttp://p/1.jpg\t下载成功\n");
  EXPECT_EQ(window.Marks().saved, 1);
  EXPECT_EQ(window.Marks().failed, 1);
}

// The report noted for a row goes into the line of its status, and into
// the counts that end the run.
TEST_F(ConsoleWindowTest, ARowsReportGivesItsLineTheReasonAndTheMarksTheirCounts) {
  // Only the failed line gains its report's reason, and only the saved row's 1500 bytes are
  // counted. The saved row's empty reason adds no failure.
  ConsoleWindow& window = Window();
  window.NoteReport(Id(0), {"", 1, 1500});
  window.NoteReport(Id(1), {"reset", 2, 0});
  window.SetCellText(Id(1), PictureColumn::Status, PictureNotSaved);
  window.SetCellText(Id(0), PictureColumn::Status, PictureSaved);
  EXPECT_EQ(out_.str(), "t2\thttp://p/2.jpg\t下载失败\treset\nt1\thttp://p/1.jpg\t下载成功\n");
  const RowMarks marks = window.Marks();
  EXPECT_EQ(marks.savedBytes, 1500U);
  EXPECT_EQ(marks.failures, (std::map<std::string, int>{{"reset", 1}}));
}

// The JSON line also carries tries, which reads 1 here although no report was noted.
TEST_F(ConsoleWindowTest, StatusesAreJsonObjectsWhenAsked) {
  ConsoleWindow& window = Window(false, LineFormat::Json);
  window.SetCellText(Id(0), PictureColumn::Status, PictureSaved);
  EXPECT_EQ(out_.str(),
            "{\"title\":\"t1\",\"address\":\"http://p/1.jpg\",\"status\":\"下载成功\","
            "\"tries\":\"1\"}\n");
}

// A title change reaches the file naming but prints nothing. Once the list is cleared, the old id
// matches no row, so its status is neither printed nor counted.
TEST_F(ConsoleWindowTest, OtherCellsAndRowsThatWentPrintNothing) {
  ConsoleWindow& window = Window();
  const RowId gone = Id(0);
  window.SetCellText(gone, PictureColumn::Title, "renamed");
  EXPECT_EQ(window.FileNamingOf(gone).title, "renamed");
  window.ClearPictures();
  window.SetCellText(gone, PictureColumn::Status, PictureSaved);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(window.Marks().saved + window.Marks().failed, 0);
  EXPECT_EQ(window.RowCount(), 0);
}

// Texts arrive in the ANSI encoding and leave on err_ as UTF-8. The row-count callback receives
// the two listed rows.
TEST_F(ConsoleWindowTest, StatusBarTextsAreNotesInUtf8) {
  ConsoleWindow& window = Window();
  window.SetStatusText(listing_, StatusPart::QueryState, Utf8ToAnsi("相册正常查询"));
  window.SetStatusToRowCount(listing_, StatusPart::ResultCount, [](int rows) {
    return Utf8ToAnsi("共" + std::to_string(rows) + "张");
  });
  EXPECT_EQ(err_.str(), "相册正常查询\n共2张\n");
  EXPECT_EQ(out_.str(), "");
}

// Clearing ends the first listing, so its rows and notes are dropped. Only the later listing's row
// count, 1, reaches err_.
TEST_F(ConsoleWindowTest, AListingThatALaterClearEndedAddsNoRowsAndNoNotes) {
  ConsoleWindow& window = Window();
  const ListingId later = window.ClearPictures();
  EXPECT_TRUE(window.ListingEnded(listing_));
  EXPECT_FALSE(window.ListingEnded(later));
  window.AppendPictures(listing_, {{"old", "http://p/9.jpg", "1", "1"}});
  window.SetStatusText(listing_, StatusPart::QueryState, "old");
  window.SetStatusToRowCount(listing_, StatusPart::ResultCount, [](int) { return Text("old"); });
  window.AppendPictures(later, {{"t3", "http://p/3.jpg", "5", "6"}});
  window.SetStatusToRowCount(later, StatusPart::ResultCount,
                             [](int rows) { return Text(std::to_string(rows)); });
  ASSERT_EQ(window.RowCount(), 1);
  EXPECT_EQ(window.Rows()[0].title, "t3");
  EXPECT_EQ(err_.str(), "1\n");
}

// The address boxes read the command line's addresses. Renaming the download folder here also
// changes CurrentDownloadFolderName.
TEST_F(ConsoleWindowTest, TheControlsAreTheCommandLines) {
  ConsoleWindow& window = Window(true);
  EXPECT_EQ(window.AddressText(AddressBox::Album), "http://h/works/1");
  EXPECT_EQ(window.AddressText(AddressBox::UserPage), "http://h/users/2");
  EXPECT_TRUE(window.FileNamingOf(Id(0)).numbered);
  EXPECT_EQ(window.DownloadFolderName(), DefaultDownloadFolderName);
  window.ReplaceDownloadFolderName("author");
  EXPECT_EQ(window.DownloadFolderName(), "author");
  EXPECT_EQ(CurrentDownloadFolderName(), "author");
}

// After Stop the rows stay as they were, but ListedRows is empty. The naming and address reads
// give empty values, even though the window was built numbered.
TEST_F(ConsoleWindowTest, AfterStopNothingIsPrintedOrChangedAndAllReadsEmpty) {
  ConsoleWindow& window = Window(true);
  const RowId first = Id(0);
  window.Stop();
  EXPECT_TRUE(window.ListingEnded(listing_));
  window.AppendPictures(listing_, {{"t3", "http://p/3.jpg", "5", "6"}});
  EXPECT_EQ(window.ClearPictures(), ListingId());
  window.SetCellText(first, PictureColumn::Status, PictureNotSaved);
  window.SetCellText(first, PictureColumn::Title, "renamed");
  window.SetStatusText(listing_, StatusPart::QueryState, "late");
  window.SetStatusToRowCount(listing_, StatusPart::ResultCount, [](int) { return Text("late"); });
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(window.Marks().failed, 0);
  EXPECT_EQ(window.RowCount(), 2);
  EXPECT_EQ(window.Rows()[0].title, "t1");
  EXPECT_TRUE(window.ListedRows().empty());
  EXPECT_EQ(window.FileNamingOf(first).title, "");
  EXPECT_EQ(window.AddressText(AddressBox::UserPage), "");
  EXPECT_FALSE(window.FileNamingOf(first).numbered);
}

// Each progress text is redrawn in place after a carriage return and an erase-line sequence. A
// line to out first erases the progress on err. A note erases it and ends with a break. Only the
// first EndProgress writes the final break.
TEST(ConsoleOutputTest, TheProgressLineMakesWayForOtherLinesAndEndsWithABreak) {
  std::ostringstream out;
  std::ostringstream err;
  ConsoleOutput output(out, err, true);
  output.Progress("1/2");
  output.Line("row");
  output.Progress("2/2");
  output.Note("note");
  output.Progress("2/2 done");
  output.EndProgress();
  output.EndProgress();
  EXPECT_EQ(out.str(), "row\n");
  EXPECT_EQ(err.str(), "\r\x1b[K1/2\r\x1b[K\r\x1b[K2/2\r\x1b[Knote\n\r\x1b[K2/2 done\n");
}

// Without a terminal, neither Progress nor EndProgress writes anything, and only the note appears.
TEST(ConsoleOutputTest, WithoutATerminalThereIsNoProgressLine) {
  std::ostringstream out;
  std::ostringstream err;
  ConsoleOutput output(out, err, false);
  output.Progress("1/2");
  output.Note("note");
  output.EndProgress();
  EXPECT_EQ(err.str(), "note\n");
}

// A worker that had its file's name before an interrupt may still save the
// file: its line must come out, or a script would miss a picture on disk.
TEST_F(ConsoleWindowTest, APictureSavedAfterStopIsStillToldUntilClose) {
  ConsoleWindow& window = Window();
  const RowId first = Id(0);
  const RowId second = Id(1);
  window.Stop();
  window.SetCellText(first, PictureColumn::Status, PictureSaved);
  window.Close();
  window.SetCellText(second, PictureColumn::Status, PictureSaved);
  EXPECT_EQ(out_.str(), "t1\thttp://p/1.jpg\t下载成功\n");
  EXPECT_EQ(window.Marks().saved, 1);
}

}  // namespace
}  // namespace vexa
