// A real file system of a few pages, for the tests of what writing does as
// the disk fills.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/scratch_directory.h"

namespace vexa::testing_support {

// A tmpfs of `bytes` mounted on a new scratch folder, unmounted when the
// object goes. Mounting needs root (or CAP_SYS_ADMIN); where it is refused,
// Mounted() is false and WhyNot() says why, for the test to skip.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::uint64_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& WhyNot() const { return whyNot_; }
  const std::filesystem::path& Path() const { return mountPoint_.Path(); }

  // The bytes of the file system, and those free for a process without
  // privileges, as the system tells them now.
  std::uint64_t Size() const;
  std::uint64_t Free() const;

 private:
  ScratchDirectory mountPoint_{"vexa-small-fs"};
  bool mounted_ = false;
  std::string whyNot_;
};

}  // namespace vexa::testing_support
