/*
 * Decides whether a new copy may be swapped in at a place, and makes and removes the folders the
 * install uses there. Both folder names are derived from the destination's parent, so everything
 * stays beside the app.
 */
#include "updater/place.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "agent/paths.h"
#include "cli/quote.h"
#include "cli/text.h"
#include "files/remove_tree.h"

namespace brevane::updater {
namespace {

// For example, /opt/Brevane.app/.. cleans to /opt.
std::string ParentOf(const std::string& path) {
  return agent::CleanPath(path + "/..");
}

}  // namespace

std::string StagingPathFor(const std::string& dest) {
  return agent::JoinPath(ParentOf(dest), kStagingName);
}

Result<std::string> MakeVerifiedFolder(const std::string& dest) {
  const std::string folder = agent::JoinPath(ParentOf(dest), kVerifiedName);
  // Leftovers must go first, because mkdir fails on a name that exists.
  if (auto s = files::RemoveTree(folder); !s) return std::unexpected(s.error());
  if (::mkdir(folder.c_str(), 0700) != 0) {
    return FailErrno(errno, "mkdir " + cli::Shorten(folder));
  }
  return folder + "/Brevane.app";
}

void RemoveVerifiedFolder(const std::string& dest) {
  (void)files::RemoveTree(agent::JoinPath(ParentOf(dest), kVerifiedName));
}

Status ValidatePlace(const std::string& dest, const std::string& staged) {
  if (dest.empty() || dest[0] != '/' || agent::CleanPath(dest) != dest) {
    return Fail("destination " + cli::Quote(cli::Shorten(dest)) +
                " is not a clean absolute path");
  }
  const std::string expected = StagingPathFor(dest);
  if (staged != expected) {
    return Fail("new copy must be " + cli::Shorten(expected) + ", not " +
                cli::Shorten(staged));
  }
  const std::string parent = ParentOf(dest);
  // realpath resolves every link on the way, so any difference from the written path reveals one.
  std::unique_ptr<char, decltype(&std::free)> real(
      ::realpath(parent.c_str(), nullptr), std::free);
  if (!real || parent != real.get()) {
    return Fail(cli::Shorten(parent) + " is reached through a symlink");
  }
  dev_t devices[2] = {};
  const std::string* paths[2] = {&dest, &staged};
  for (int i = 0; i < 2; ++i) {
    struct stat st {};
    // lstat reports a link as a link, so one that leads to a folder still fails the test below.
    if (::lstat(paths[i]->c_str(), &st) != 0) {
      return FailErrno(errno, cli::Shorten(*paths[i]));
    }
    if (!S_ISDIR(st.st_mode)) {
      return Fail(cli::Shorten(*paths[i]) +
                  " is not a folder (symlinks are refused)");
    }
    devices[i] = st.st_dev;
  }
  // A rename can't cross file systems.
  if (devices[0] != devices[1])
    return Fail("the new copy is on another volume");
  return {};
}

void RemoveStaged(const std::string& dest, const std::string& staged) {
  // Deletes nothing unless the name matches exactly, since this also runs after a refused place.
  if (dest.empty() || dest[0] != '/' || staged != StagingPathFor(dest)) return;
  (void)files::RemoveTree(staged);
}

}  // namespace brevane::updater
