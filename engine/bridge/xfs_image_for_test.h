// A file system that shares blocks, for tests of clones: a 320 MiB XFS
// image with reflinks, loop-mounted (root only). Unmounted when it goes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace brevane::bridge::testing {

// Runs a program with its output discarded; true when it exits with 0.
inline bool RunQuietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class XfsImage {
 public:
  XfsImage() = default;
  XfsImage(const XfsImage&) = delete;
  XfsImage& operator=(const XfsImage&) = delete;
  ~XfsImage() {
    if (mounted_) umount2(mnt_.c_str(), MNT_DETACH);
  }

  // Makes dir/xfs.img and mounts it on dir/mnt. Empty when mounted, else
  // why not (a reason to skip the test).
  std::string Mount(const std::string& dir) {
    if (geteuid() != 0) return "needs root for a loop mount";
    const std::string image = dir + "/xfs.img";
    int fd = open(image.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot create " + image;
    const bool sized = ftruncate(fd, 320 << 20) == 0;
    close(fd);
    if (!sized) return "cannot size " + image;
    if (!RunQuietly({"mkfs.xfs", "-q", "-m", "reflink=1", image})) {
      return "mkfs.xfs with reflink is not available";
    }
    mnt_ = dir + "/mnt";
    if (mkdir(mnt_.c_str(), 0700) != 0) return "cannot make " + mnt_;
    if (!RunQuietly({"mount", "-o", "loop", image, mnt_})) {
      return "cannot loop-mount an XFS image here";
    }
    mounted_ = true;
    return "";
  }

  // The mount point.
  const std::string& path() const { return mnt_; }

 private:
  std::string mnt_;
  bool mounted_ = false;
};

}  // namespace brevane::bridge::testing
