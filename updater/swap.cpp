/*
 * Puts the new bundle at dest by exchange, then deletes the old bundle and strips the download
 * marks. The marks are cleared depth-first by path, one folder level per call, and the first error
 * ends the walk.
 */
#include "updater/swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>

#include "files/fd.h"
#include "files/folder_names.h"
#include "files/remove_tree.h"

namespace brevane::updater {
namespace {

Status ClearOne(const std::string& path) {
  for (const char* attr : kQuarantineAttrs) {
    if (::lremovexattr(path.c_str(), attr) != 0 && errno != ENODATA &&
        errno != ENOTSUP && errno != EPERM) {
      return FailErrno(errno, "clear quarantine on " + path);
    }
  }
  return {};
}

Status ClearBelow(const std::string& path) {
  // The descriptor stays open until this call returns, so the walk holds one per level of nesting.
  files::Fd fd(
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return FailErrno(errno, "open " + path);
  auto names = files::FolderNames(fd.get(), path);
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    const std::string child = path + "/" + name;
    if (auto s = ClearOne(child); !s) return s;
    struct stat st {};
    if (::lstat(child.c_str(), &st) != 0) return FailErrno(errno, child);
    // lstat reports a link as a link, so one that points to a folder is not descended into.
    if (S_ISDIR(st.st_mode)) {
      if (auto s = ClearBelow(child); !s) return s;
    }
  }
  return {};
}

}  // namespace

Status ClearQuarantine(const std::string& root) {
  if (auto s = ClearOne(root); !s) return s;
  return ClearBelow(root);
}

Status Swap(const std::string& dest, const std::string& staged,
            const std::function<void(const Error&)>& warn) {
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, dest.c_str(),
                  RENAME_EXCHANGE) != 0) {
    return FailErrno(errno, "swap " + staged + " and " + dest);
  }
  // The names have traded contents by now, so staged holds the old bundle; run before the
  // exchange, this would delete the new one.
  if (auto s = files::RemoveTree(staged); !s) warn(s.error());
  return ClearQuarantine(dest);
}

}  // namespace brevane::updater
