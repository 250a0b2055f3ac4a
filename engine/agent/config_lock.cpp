#include "agent/config_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "agent/paths.h"
#include "files/own_file.h"

namespace brevane::agent {
namespace {

// mkdir -p with mode 0700 for every folder it makes.
Status MakeDirs(const std::string& dir) {
  if (dir.empty() || dir == "/" || dir == ".") return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return FailErrno(ENOTDIR, "mkdir " + dir);
  }
  if (auto slash = dir.find_last_of('/');
      slash != std::string::npos && slash > 0) {
    if (Status s = MakeDirs(dir.substr(0, slash)); !s) return s;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return FailErrno(errno, "mkdir " + dir);
  }
  return {};
}

}  // namespace

std::string ConfigLockPath(const std::string& store_dir) {
  return JoinPath(store_dir, "config.lock");
}

ConfigLock::~ConfigLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<ConfigLock> LockConfig(const std::string& store_dir) {
  if (Status s = MakeDirs(CleanPath(store_dir)); !s) {
    return std::unexpected(s.error());
  }
  const std::string path = ConfigLockPath(store_dir);
  // Read-only is enough for flock, and still works on a lock file the
  // desktop app created with other permission bits.
  auto opened = files::OpenOwnFile(path, O_RDONLY | O_CREAT, 0600);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  ConfigLock lock(fd);
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return FailErrno(errno, "lock " + path);
  return lock;
}

}  // namespace brevane::agent
