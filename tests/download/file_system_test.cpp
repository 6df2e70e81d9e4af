#include "download/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/refused_call.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/small_file_system.h"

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

TEST_F(FileSystemTest, TheTargetAppearsWholeOnlyAtTheCommit) {
  WriteWholeFile(target_, Bytes("earlier"));
  std::optional<PendingFile> file = PendingFile::Begin(folder_.Path());
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Write(Bytes("whole ")));
  ASSERT_TRUE(file->Write(Bytes("picture")));
  EXPECT_EQ(ReadFile(target_), "earlier");
  ASSERT_TRUE(file->Commit(target_));
  EXPECT_EQ(ReadFile(target_), "whole picture");
  EXPECT_EQ(RegularFiles(folder_.Path()), std::vector<fs::path>{target_});
}

TEST_F(FileSystemTest, ChunksAroundTheWriteBatchArriveWholeAndInOrder) {
  // Small chunks that fill the batch several times, some straddling its end,
  // chunks just below and at the size that goes to the file as it is, and
  // larger ones between small ones.
  std::string expected;
  std::optional<PendingFile> file = PendingFile::Begin(folder_.Path());
  ASSERT_TRUE(file);
  for (const std::size_t size :
       {std::size_t{1000}, PendingFile::kWriteAsItIs - 1, PendingFile::kWriteAsItIs,
        std::size_t{3}, PendingFile::kWriteBatch - 1, std::size_t{2},
        3 * PendingFile::kWriteBatch + 7, std::size_t{1}}) {
    for (int repeat = 0; repeat < 40; ++repeat) {
      std::string chunk(size, static_cast<char>('a' + expected.size() % 26));
      ASSERT_TRUE(file->Write(Bytes(chunk)));
      expected += chunk;
    }
  }
  ASSERT_TRUE(file->Commit(target_));
  EXPECT_TRUE(ReadFile(target_) == expected);
}

TEST_F(FileSystemTest, AFileThatGoesUncommittedOrCannotBePutInPlaceLeavesNothing) {
  WriteWholeFile(target_, Bytes("earlier"));
  {
    std::optional<PendingFile> abandoned = PendingFile::Begin(folder_.Path());
    ASSERT_TRUE(abandoned);
    ASSERT_TRUE(abandoned->Write(Bytes("half")));
  }
  std::optional<PendingFile> misplaced = PendingFile::Begin(folder_.Path());
  ASSERT_TRUE(misplaced);
  ASSERT_TRUE(misplaced->Write(Bytes("whole")));
  EXPECT_FALSE(misplaced->Commit(folder_.Path() / "missing" / "x.jpg"));
  EXPECT_EQ(ReadFile(target_), "earlier");
  EXPECT_EQ(RegularFiles(folder_.Path()), std::vector<fs::path>{target_});
}

// A file named `name` that no process writes, as a run ended outright
// leaves its temporary file, or as a user saves a file of their own.
struct LeftFileCase {
  const char* name;
  std::string fileName;
  bool removed;
};

void PrintTo(const LeftFileCase& row, std::ostream* out) { *out << row.name; }

class LeftoverTest : public FileSystemTest, public testing::WithParamInterface<LeftFileCase> {};

TEST_P(LeftoverTest, OnlyATemporaryNameOfOursIsRemoved) {
  const fs::path left = folder_.Path() / GetParam().fileName;
  std::ofstream(left) << "half a picture";
  RemoveLeftoverTemporaries(folder_.Path());
  EXPECT_EQ(fs::exists(left), !GetParam().removed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftoverTest,
    testing::Values(LeftFileCase{"Ours", ".vexa-0badf00d-17.part", true},
                    LeftFileCase{"OursNumberedZero", ".vexa-00000000-0.part", true},
                    LeftFileCase{"OursWithTheLargestNumber",
                                 ".vexa-ffffffff-18446744073709551615.part", true},
                    LeftFileCase{"NumberTooLong", ".vexa-ffffffff-184467440737095516150.part",
                                 false},
                    LeftFileCase{"LeadingZero", ".vexa-0badf00d-017.part", false},
                    LeftFileCase{"UpperCaseToken", ".vexa-0BADF00D-17.part", false},
                    LeftFileCase{"ShortToken", ".vexa-badf00d-17.part", false},
                    LeftFileCase{"NoNumber", ".vexa-0badf00d-.part", false},
                    LeftFileCase{"WithoutTheDot", "vexa-0badf00d-17.part", false},
                    LeftFileCase{"AnotherExtension", ".vexa-0badf00d-17.part.jpg", false},
                    LeftFileCase{"APicture", "0badf00d.jpg", false}),
    testing_support::CaseName());

TEST_F(FileSystemTest, AFileBeingWrittenOutlivesASweepAndIsCommitted) {
  std::optional<PendingFile> writing = PendingFile::Begin(folder_.Path());
  ASSERT_TRUE(writing);
  ASSERT_TRUE(writing->Write(Bytes("whole")));
  RemoveLeftoverTemporaries(folder_.Path());
  ASSERT_EQ(RegularFiles(folder_.Path()).size(), 1U);
  ASSERT_TRUE(writing->Commit(target_));
  EXPECT_EQ(ReadFile(target_), "whole");
  EXPECT_EQ(RegularFiles(folder_.Path()), std::vector<fs::path>{target_});
}

TEST_F(FileSystemTest, AFolderOfTemporaryNamesThatAreFoldersIsLeftAlone) {
  const fs::path folder = folder_.Path() / ".vexa-0badf00d-17.part";
  fs::create_directory(folder);
  RemoveLeftoverTemporaries(folder_.Path());
  EXPECT_TRUE(fs::is_directory(folder));
}

// What a child process that saves a picture reports.
enum ChildResult : int { kSaved, kNotSaved, kNotBegun, kSetUpImpossible };

// A call that beginning a file makes, failing as a file system or a busy
// system can make it fail, and whether the picture is still saved.
struct RefusalCase {
  const char* name;
  RefusedCall refused;
  bool saved;
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

class RefusalTest : public FileSystemTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, OnlyAFileSystemWithoutFileLocksSavesWithoutTheLock) {
  const int result = RunForked([&] {
    if (!RefuseCall(GetParam().refused)) {
      return kSetUpImpossible;
    }
    std::optional<PendingFile> file = PendingFile::Begin(folder_.Path());
    if (!file) {
      return kNotBegun;
    }
    // A sweep meanwhile takes no file that is being written.
    RemoveLeftoverTemporaries(folder_.Path());
    return file->Write(Bytes("whole")) && file->Commit(target_) ? kSaved : kNotSaved;
  });
  if (result == kSetUpImpossible) {
    GTEST_SKIP() << "this system cannot make a call fail for a test (no seccomp filters)";
  }
  if (GetParam().saved) {
    EXPECT_EQ(result, kSaved);
    EXPECT_EQ(RegularFiles(folder_.Path()), std::vector<fs::path>{target_});
  } else {
    EXPECT_EQ(result, kNotBegun);
    EXPECT_TRUE(RegularFiles(folder_.Path()).empty());
  }
}

// The folder's lock opens the folder as nothing else does.
constexpr std::uint32_t kFolderLockOpen = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// The writer's lock on its file, the only lock taken without waiting.
constexpr std::uint32_t kFileLock = LOCK_EX | LOCK_NB;

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    testing::Values(
        // NFS without its lock manager locks folders and refuses file locks.
        RefusalCase{"FileLocksRefused", {SYS_flock, 1, kFileLock, ENOLCK}, true},
        RefusalCase{"FileLocksUnsupported", {SYS_flock, 1, kFileLock, EOPNOTSUPP}, true},
        RefusalCase{"FileLockTakenElsewhere", {SYS_flock, 1, kFileLock, EWOULDBLOCK}, false},
        RefusalCase{"NoDescriptorForTheFileLock", {SYS_fcntl, 1, F_DUPFD_CLOEXEC, EMFILE}, false},
        RefusalCase{"NoDescriptorForTheFolder", {SYS_openat, 2, kFolderLockOpen, EMFILE}, false},
        RefusalCase{"NoDescriptorInTheSystem", {SYS_openat, 2, kFolderLockOpen, ENFILE}, false}),
    testing_support::CaseName());

// Whom the picture is saved as where the test runs as root, whom folder
// permissions do not bind.
constexpr uid_t kNobody = 65534;

TEST_F(FileSystemTest, AFolderThatMayBeWrittenButNotReadTakesThePicture) {
  const fs::path folder = folder_.Path() / "drop";
  fs::create_directory(folder);
  const bool root = geteuid() == 0;
  if (root) {
    // Nobody may pass through the scratch folder and own the one it writes.
    fs::permissions(folder_.Path(), fs::perms::others_exec, fs::perm_options::add);
    ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
  }
  fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec);  // d-wx------
  const fs::path target = folder / "picture.jpg";
  const int result = RunForked([&] {
    if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      return kSetUpImpossible;
    }
    if (DIR* const readable = opendir(folder.c_str())) {
      closedir(readable);
      return kSetUpImpossible;
    }
    RemoveLeftoverTemporaries(folder);
    return WriteWholeFile(target, Bytes("whole")) ? kSaved : kNotSaved;
  });
  fs::permissions(folder, fs::perms::owner_all);
  if (result == kSetUpImpossible) {
    GTEST_SKIP() << "no user here is bound by a folder's permissions";
  }
  EXPECT_EQ(result, kSaved);
  EXPECT_EQ(RegularFiles(folder), std::vector<fs::path>{target});
}

struct FloorRuleCase {
  const char* name;
  std::uint64_t fileSystem;  // bytes
  std::uint64_t floor;
};

class FreeSpaceFloorRuleTest : public testing::TestWithParam<FloorRuleCase> {};

TEST_P(FreeSpaceFloorRuleTest, IsTheShareOfTheFileSystemUpToItsMost) {
  EXPECT_EQ(FreeSpaceFloor(GetParam().fileSystem), GetParam().floor);
}

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeSpaceFloorRuleTest,
    testing::Values(FloorRuleCase{"Empty", 0, 0},
                    FloorRuleCase{"SmallShare", 1000 * 1000, 50 * 1000},
                    FloorRuleCase{"ShareJustBelowTheMost", 20 * kGiB - 100, kGiB - 5},
                    FloorRuleCase{"ShareAtTheMost", 20 * kGiB, kGiB},
                    FloorRuleCase{"HeldToTheMost", 2000 * kGiB, kMostFreeSpaceFloor}),
    testing_support::CaseName());

struct FloorCase {
  const char* name;
  std::uint64_t fileSystem;    // bytes of the tmpfs
  std::uint64_t pastTheFloor;  // bytes the file has beyond what the floor leaves room for
  bool saved;
};

class FreeSpaceFloorTest : public testing::TestWithParam<FloorCase> {};

// On a real small file system: a file fills it up to the floor, no byte
// further; one that would go past fails, and nothing of it stays, while
// the earlier file of its name does.
TEST_P(FreeSpaceFloorTest, NoFileWritesPastTheFloor) {
  const SmallFileSystem disk(GetParam().fileSystem);
  if (!disk.Mounted()) {
    GTEST_SKIP() << disk.WhyNot();
  }
  const fs::path target = disk.Path() / "picture.jpg";
  ASSERT_TRUE(WriteWholeFile(target, Bytes("earlier")));
  const std::uint64_t floor = FreeSpaceFloor(disk.Size());
  const std::string picture(disk.Free() - floor + GetParam().pastTheFloor, 'p');
  constexpr std::size_t kChunk = 1000;  // gathered into batches, as a download's chunks are
  bool saved = false;
  {
    std::optional<PendingFile> file = PendingFile::Begin(disk.Path());
    ASSERT_TRUE(file);
    bool written = true;
    for (std::size_t at = 0; written && at < picture.size(); at += kChunk) {
      written = file->Write(Bytes(picture.substr(at, kChunk)));
    }
    EXPECT_GE(disk.Free(), floor);
    saved = written && file->Commit(target);
  }
  EXPECT_EQ(saved, GetParam().saved);
  EXPECT_TRUE(ReadFile(target) == (GetParam().saved ? picture : "earlier"));
  EXPECT_EQ(RegularFiles(disk.Path()), std::vector<fs::path>{target});
}

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// On a tmpfs of 1 MiB the room above the floor is less than one look's
// worth, so that a single look at the free space decides.
INSTANTIATE_TEST_SUITE_P(Cases, FreeSpaceFloorTest,
                         testing::Values(FloorCase{"UpToTheFloor", kMiB, 0, true},
                                         FloorCase{"OneBytePastTheFloor", kMiB, 1, false},
                                         FloorCase{"FarPastTheFloorAfterManyLooks", 8 * kMiB,
                                                   4 * kMiB, false}),
                         testing_support::CaseName());

}  // namespace
}  // namespace vexa
