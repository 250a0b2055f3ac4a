#include "spool/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace brevane::spool {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

int File::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

Status File::Close() {
  if (fd_ < 0) return {};
  int rc = ::close(Release());
  // Linux frees the descriptor even when close fails; never retry.
  if (rc != 0) return FailErrno(errno, "spool: close");
  return {};
}

Result<File> Temp(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDWR | O_TMPFILE | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return File(fd);
  // Kernels and file systems without unnamed files answer with one of
  // these; anything else (a missing or unwritable folder) is the answer.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return FailErrno(errno, "spool: create scratch file in " + dir);
  }
  return TempNamed(dir);
}

Result<File> TempNamed(const std::string& dir) {
  std::string path = dir + "/brevane-spool-XXXXXX";
  // mkostemp creates exclusively, mode 0600, retrying on collisions.
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return FailErrno(errno, "spool: create scratch file in " + dir);
  File file(fd);
  if (::unlink(path.c_str()) != 0) {
    int err = errno;
    (void)file.Close();
    return FailErrno(err, "spool: unlink " + path);
  }
  return file;
}

std::string SpillDir() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') return "/tmp";
  return dir;
}

}  // namespace brevane::spool
