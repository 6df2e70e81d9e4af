/*
 * Checks SavingFolder, which picks where pictures are saved from the program directory and the
 * install bin directory. Each case builds a scratch tree with usr/bin, a bin link to it, a build
 * folder and a home. HOME is pointed at that home and XDG_CONFIG_HOME unset for the call, and the
 * environment is restored afterwards.
 */
#include "app/saving_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/scratch_directory.h"

namespace vexa {
namespace {

using testing_support::CaseName;
using testing_support::ScratchDirectory;

// An environment variable set, or unset, for one test.
class ScopedVariable {
 public:
  // Remembers the variable's current value, or that it is unset, before applying value.
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* before = std::getenv(name)) {
      before_ = before;
    }
    Set(value);
  }
  // Restores the earlier value, or unsets it if it was unset before.
  ~ScopedVariable() { Set(before_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // An empty optional unsets the variable, and a value overwrites it.
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> before_;
};

struct SavingCase {
  const char* name;
  // Relative to a scratch folder holding usr/bin, bin leading to it, a build
  // folder and the user's home.
  const char* programDirectory;
  const char* installedBinDirectory;
  // The line of ~/.config/user-dirs.dirs, if there is one.
  const char* userDirsLine;
  const char* expected;
};

// gtest prints only the case name for a failing parameter.
void PrintTo(const SavingCase& row, std::ostream* out) { *out << row.name; }

class SavingFolderTest : public testing::TestWithParam<SavingCase> {};

TEST_P(SavingFolderTest, SavesBesideTheProgramUnlessItRunsFromItsInstallFolder) {
  const ScratchDirectory scratch("saving-folder");
  const std::filesystem::path& root = scratch.Path();
  const std::filesystem::path home = root / "home";
  std::filesystem::create_directories(root / "usr" / "bin");
  std::filesystem::create_directories(root / "build" / "app");
  std::filesystem::create_directories(home / ".config");
  // The link target is relative, so bin resolves to root/usr/bin and a program started through it
  // is still in the install folder.
  std::filesystem::create_directory_symlink("usr/bin", root / "bin");
  if (GetParam().userDirsLine != nullptr) {
    std::ofstream(home / ".config" / "user-dirs.dirs") << GetParam().userDirsLine << "\n";
  }
  const ScopedVariable homeVariable("HOME", home.string());
  // Unsetting XDG_CONFIG_HOME makes HOME/.config the folder where user-dirs.dirs is looked for.
  const ScopedVariable configVariable("XDG_CONFIG_HOME", std::nullopt);

  EXPECT_EQ(SavingFolder(root / GetParam().programDirectory, root / GetParam().installedBinDirectory),
            root / GetParam().expected);
}

// Outside the install folder, or when that folder does not exist, saving is beside the program;
// inside it, saving goes to a Vexa图片下载 folder in the desktop's pictures folder, with home/Pictures
// as the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavingFolderTest,
    testing::Values(
        SavingCase{"BuildFolder", "build/app", "usr/bin", nullptr, "build/app"},
        SavingCase{"InstallFolderMissing", "build/app", "opt/vexa/bin", nullptr, "build/app"},
        SavingCase{"InstalledWithoutUserDirs", "usr/bin", "usr/bin", nullptr,
                   "home/Pictures/Vexa图片下载"},
        SavingCase{"InstalledStartedThroughALink", "bin", "usr/bin", nullptr,
                   "home/Pictures/Vexa图片下载"},
        SavingCase{"InstalledWithTheDesktopsPicturesFolder", "usr/bin", "usr/bin",
                   "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "home/Bilder/Vexa图片下载"}),
    CaseName());

}  // namespace
}  // namespace vexa
