// Real files for the tests: a fresh folder that goes with its contents, and
// reading what the program wrote.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::testing_support {

// A new empty folder below the system's temporary folder, removed with all
// it holds when the object goes.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::string_view prefix);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);

// Every regular file below `root`, at any depth.
std::vector<std::filesystem::path> RegularFiles(const std::filesystem::path& root);

}  // namespace vexa::testing_support
