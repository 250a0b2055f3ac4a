// A file system that shares blocks, for tests of clones: the benchmark's
// XFS image with reflinks, loop-mounted (root only), detached when it goes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "fixture/image.h"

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
    if (image_) (void)image_->Detach();
  }

  // Makes a 1 GiB sparse image in dir and mounts it on dir/mnt. Empty when
  // mounted, else why not (a reason to skip the test).
  std::string Mount(const std::string& dir) {
    auto image = fixture::Create(dir, dir + "/mnt", 1);
    if (!image) return image.error().message();
    image_ = std::move(*image);
    return "";
  }

  // The mount point.
  const std::string& path() const { return image_->Mount; }

 private:
  std::optional<fixture::Image> image_;
};

}  // namespace brevane::bridge::testing
