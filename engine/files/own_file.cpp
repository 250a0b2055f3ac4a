/*
 * Opens first and then checks the descriptor with fstat, not the path again, so the file that was
 * checked is the one returned, and a refused one is closed.
 */
#include "files/own_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace brevane::files {

Result<int> OpenOwnFile(const std::string& path, struct stat* st) {
  return OpenOwnFile(path, O_RDONLY, 0, st);
}

Result<int> OpenOwnFile(const std::string& path, int flags, mode_t mode,
                        struct stat* st) {
  const int fd =
      ::open(path.c_str(),
             flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return FailErrno(errno, "open " + path);
  struct stat own {};
  if (::fstat(fd, &own) != 0) {
    // close may change errno, so the fstat error is saved first.
    const int err = errno;
    ::close(fd);
    return FailErrno(err, "stat " + path);
  }
  if (!S_ISREG(own.st_mode)) {
    ::close(fd);
    if (S_ISDIR(own.st_mode)) return FailErrno(EISDIR, "open " + path);
    return Fail("open " + path + ": not a regular file");
  }
  if (st != nullptr) *st = own;
  return fd;
}

}  // namespace brevane::files
