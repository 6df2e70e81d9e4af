/*
 * Mounts a size-limited tmpfs on a scratch folder, and reports its total bytes and its bytes free
 * to unprivileged processes through statvfs.
 */
#include "tests/support/small_file_system.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace vexa::testing_support {
namespace {

struct statvfs SpaceOf(const std::filesystem::path& path) {
  struct statvfs space {};
  // A failed statvfs leaves the struct zeroed, so Size and Free then read 0.
  statvfs(path.c_str(), &space);
  return space;
}

}  // namespace

SmallFileSystem::SmallFileSystem(std::uint64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  // mountPoint_ is built before this body runs, so Path() names an existing folder.
  mounted_ = mount("tmpfs", Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  if (!mounted_) {
    whyNot_ = std::string("cannot mount a tmpfs (") + std::strerror(errno) +
              "): the test needs root or CAP_SYS_ADMIN";
  }
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) {
    // A lazy detach, after which mountPoint_'s destructor removes the folder.
    umount2(Path().c_str(), MNT_DETACH);
  }
}

std::uint64_t SmallFileSystem::Size() const {
  const struct statvfs space = SpaceOf(Path());
  return std::uint64_t{space.f_blocks} * space.f_frsize;
}

std::uint64_t SmallFileSystem::Free() const {
  const struct statvfs space = SpaceOf(Path());
  return std::uint64_t{space.f_bavail} * space.f_frsize;
}

}  // namespace vexa::testing_support
