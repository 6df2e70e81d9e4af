// The stop of file writes at the program's exit. It is final for the
// process, so this test has a program of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "download/file_system.h"
#include "tests/support/scratch_directory.h"

namespace vexa {
namespace {

using namespace testing_support;

TEST(FileStopTest, StoppingRemovesFilesBeingWrittenAndRefusesEveryLaterWrite) {
  const ScratchDirectory folder("vexa-file-stop");
  const ByteBuffer bytes(1000, 'p');
  std::optional<PendingFile> writing = PendingFile::Begin(folder.Path());
  ASSERT_TRUE(writing);
  ASSERT_TRUE(writing->Write(bytes));
  ASSERT_EQ(RegularFiles(folder.Path()).size(), 1U);

  StopWritingFiles();
  EXPECT_TRUE(RegularFiles(folder.Path()).empty());
  // The worker that was writing finds its file gone.
  EXPECT_TRUE(writing->Write(bytes));
  EXPECT_FALSE(writing->Commit(folder.Path() / "a.jpg"));
  EXPECT_FALSE(WriteWholeFile(folder.Path() / "b.jpg", bytes));
  writing.reset();
  EXPECT_TRUE(RegularFiles(folder.Path()).empty());
}

}  // namespace
}  // namespace vexa
