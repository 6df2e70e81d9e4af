#include "download/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_directory.h"

namespace vexa {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

ByteBuffer Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class FileSystemTest : public testing::Test {
 protected:
  const ScratchDirectory folder_{"vexa-files"};
  const fs::path target_ = folder_.Path() / "picture.jpg";
};

TEST_F(FileSystemTest, AWholeFileReplacesTheOldOneAndLeavesNothingElse) {
  ASSERT_TRUE(WriteWholeFile(target_, Bytes("first")));
  ASSERT_TRUE(WriteWholeFile(target_, Bytes("second, longer")));
  EXPECT_EQ(ReadFile(target_), "second, longer");
  EXPECT_EQ(RegularFiles(folder_.Path()), std::vector<fs::path>{target_});
}

TEST_F(FileSystemTest, AMissingFolderRefusesTheWrite) {
  EXPECT_FALSE(WriteWholeFile(folder_.Path() / "missing" / "x.jpg", Bytes("x")));
  EXPECT_TRUE(RegularFiles(folder_.Path()).empty());
}

TEST_F(FileSystemTest, APathBeingWrittenRefusesASecondWriterUntilItIsDone) {
  std::optional<PendingFile> first = PendingFile::Begin(target_);
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->Write(Bytes("whole picture")));
  EXPECT_FALSE(PendingFile::Begin(target_));
  EXPECT_FALSE(WriteWholeFile(target_, Bytes("other")));
  // Until the commit the target does not exist; the bytes wait elsewhere.
  EXPECT_FALSE(fs::exists(target_));
  ASSERT_TRUE(first->Commit());
  EXPECT_EQ(ReadFile(target_), "whole picture");
  EXPECT_TRUE(WriteWholeFile(target_, Bytes("again")));
  EXPECT_EQ(RegularFiles(folder_.Path()).size(), 1U);
}

TEST_F(FileSystemTest, AFileThatGoesUncommittedLeavesNothingAndFreesItsPath) {
  WriteWholeFile(target_, Bytes("earlier"));
  {
    std::optional<PendingFile> abandoned = PendingFile::Begin(target_);
    ASSERT_TRUE(abandoned);
    ASSERT_TRUE(abandoned->Write(Bytes("half")));
  }
  EXPECT_EQ(ReadFile(target_), "earlier");
  EXPECT_EQ(RegularFiles(folder_.Path()).size(), 1U);
  EXPECT_TRUE(PendingFile::Begin(target_));
}

}  // namespace
}  // namespace vexa
