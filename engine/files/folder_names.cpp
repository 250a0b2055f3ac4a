/*
 * Lists a folder through a second descriptor opened relative to the caller's, which the DIR owns
 * and closes once fdopendir has succeeded.
 */
#include "files/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace brevane::files {

Result<std::vector<std::string>> FolderNames(int fd, const std::string& path) {
  // A descriptor of its own: closedir closes it, and its offset is fresh.
  const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return FailErrno(errno, "read " + path);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(own), ::closedir);
  if (!dir) {
    ::close(own);
    return FailErrno(errno, "read " + path);
  }
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure; errno alone tells them apart, so it is
    // cleared before each call.
    errno = 0;
    const dirent* d = ::readdir(dir.get());
    if (d == nullptr) {
      if (errno != 0) return FailErrno(errno, "read " + path);
      break;
    }
    const std::string_view name = d->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace brevane::files
