#include "updater/place.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "agent/paths.h"
#include "cli/quote.h"
#include "files/remove_tree.h"

namespace brevane::updater {
namespace {

std::string ParentOf(const std::string& path) {
  return agent::CleanPath(path + "/..");
}

}  // namespace

std::string StagingPathFor(const std::string& dest) {
  return agent::JoinPath(ParentOf(dest), kStagingName);
}

Status ValidatePlace(const std::string& dest, const std::string& staged) {
  if (dest.empty() || dest[0] != '/' || agent::CleanPath(dest) != dest) {
    return Fail("destination " + cli::Quote(dest) +
                " is not a clean absolute path");
  }
  const std::string expected = StagingPathFor(dest);
  if (staged != expected) {
    return Fail("new copy must be " + expected + ", not " + staged);
  }
  const std::string parent = ParentOf(dest);
  std::unique_ptr<char, decltype(&std::free)> real(
      ::realpath(parent.c_str(), nullptr), std::free);
  if (!real || parent != real.get()) {
    return Fail(parent + " is reached through a symlink");
  }
  dev_t devices[2] = {};
  const std::string* paths[2] = {&dest, &staged};
  for (int i = 0; i < 2; ++i) {
    struct stat st {};
    if (::lstat(paths[i]->c_str(), &st) != 0) {
      return FailErrno(errno, *paths[i]);
    }
    if (!S_ISDIR(st.st_mode)) {
      return Fail(*paths[i] + " is not a folder (symlinks are refused)");
    }
    devices[i] = st.st_dev;
  }
  if (devices[0] != devices[1])
    return Fail("the new copy is on another volume");
  return {};
}

void RemoveStaged(const std::string& dest, const std::string& staged) {
  if (dest.empty() || dest[0] != '/' || staged != StagingPathFor(dest)) return;
  (void)files::RemoveTree(staged);
}

}  // namespace brevane::updater
