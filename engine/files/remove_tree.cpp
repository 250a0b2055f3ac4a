/*
 * Works depth first: an entry is unlinked as if it were a file, and when that fails the way it
 * does for a folder, the folder is opened, emptied by recursion and only then removed. An entry
 * that has already vanished when it is to be removed counts as done.
 */
#include "files/remove_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/fd.h"
#include "files/folder_names.h"

namespace brevane::files {
namespace {

// Empties the folder open at fd; path names it in errors.
Status Empty(int fd, const std::string& path) {
  auto names = FolderNames(fd, path);
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    const std::string child = path + "/" + name;
    if (::unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    // Linux reports EISDIR for a folder and POSIX allows EPERM. EPERM can also mean a file that
    // may not be removed; O_DIRECTORY then makes the open below fail.
    if (errno != EISDIR && errno != EPERM) {
      return FailErrno(errno, "remove " + child);
    }
    Fd sub(::openat(fd, name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) return FailErrno(errno, "remove " + child);
    if (auto s = Empty(sub.get(), child); !s) return s;
    if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      return FailErrno(errno, "remove " + child);
    }
  }
  return {};
}

}  // namespace

Status RemoveTree(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  if (errno != EISDIR && errno != EPERM) {
    return FailErrno(errno, "remove " + path);
  }
  Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return FailErrno(errno, "remove " + path);
  if (auto s = Empty(fd.get(), path); !s) return s;
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) {
    return FailErrno(errno, "remove " + path);
  }
  return {};
}

}  // namespace brevane::files
