/*
 * Creates files under random names, owned by a TempFile as a descriptor and a path, and supplies
 * the loops that read and write whole buffers. An atomic write runs Create, WriteAll, optionally
 * Sync and then Publish; a return before Publish leaves the clean-up to the destructor. An fd_ of
 * -1 and an empty path_ mean there is nothing left to close or unlink, and moves, Discard and
 * Publish keep to that.
 */
#include "files/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <random>

#include "files/own_file.h"

namespace brevane::files {
namespace {

std::string RandomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuv";
  // One draw is enough: twelve characters use 60 of its 64 bits, five at a time. Low bits of 37
  // give 37 & 31 = 5, the character '5'.
  std::uint64_t v = rng();
  std::string s;
  for (int i = 0; i < 12; ++i) {
    s.push_back(kAlphabet[v & 31]);
    v >>= 5;
  }
  return s;
}

}  // namespace

// "a/b" gives "a", "/b" gives "/" rather than an empty string, and "b" gives ".".
std::string DirName(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<TempFile> TempFile::Create(const std::string& dir,
                                  std::string_view prefix, int mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = dir + "/" + std::string(prefix) + RandomSuffix();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return TempFile(fd, std::move(path));
    // O_EXCL reports a taken name as EEXIST, the one error that another random name can cure.
    if (errno != EEXIST) return FailErrno(errno, "create " + path);
  }
  return Fail("create temporary file in " + dir + ": too many collisions");
}

Result<int> TempFile::Anonymous(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // Any failure of O_TMPFILE leads here. The named file loses its name at once but lives on while
  // its descriptor is open.
  auto named = Create(dir, ".brevane-scratch-");
  if (!named) return std::unexpected(named.error());
  if (::unlink(named->path_.c_str()) != 0) {
    return FailErrno(errno, "unlink " + named->path_);
  }
  // The descriptor passes to the caller, so both members are cleared; otherwise the destructor of
  // named would close it.
  named->path_.clear();
  int out = named->fd_;
  named->fd_ = -1;
  return out;
}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
  other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
    other.path_.clear();
  }
  return *this;
}

TempFile::~TempFile() { Discard(); }

// The two halves are guarded separately because Publish closes the descriptor before the rename,
// and a failed rename still leaves a name to unlink. A second call does nothing.
void TempFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

Status WriteFd(int fd, const void* data, std::size_t n) {
  return WriteFd(fd, data, n, "");
}

Status WriteFd(int fd, const void* data, std::size_t n, std::string_view name) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return FailErrno(errno, name.empty() ? std::string("write")
                                           : "write " + std::string(name));
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return {};
}

Status ReadAt(int fd, void* data, std::size_t n, std::uint64_t offset) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    // pread takes its own offset and leaves the descriptor's file position alone, so offset has to
    // advance with p.
    ssize_t r = ::pread(fd, p, n, static_cast<off_t>(offset));
    if (r < 0) {
      if (errno == EINTR) continue;
      return FailErrno(errno, "read");
    }
    if (r == 0) return Fail("read: unexpected end of file");
    p += r;
    n -= static_cast<std::size_t>(r);
    offset += static_cast<std::uint64_t>(r);
  }
  return {};
}

Result<std::string> ReadFile(const std::string& path) {
  return ReadFile(path, std::numeric_limits<std::uint64_t>::max());
}

Result<std::string> ReadFile(const std::string& path, std::uint64_t max_bytes) {
  struct stat st {};
  auto opened = OpenOwnFile(path, &st);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return FailErrno(EFBIG, "read " + path);
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may overwrite errno.
      int err = errno;
      ::close(fd);
      return FailErrno(err, "read " + path);
    }
    if (r == 0) break;
    out.append(buf, static_cast<std::size_t>(r));
    // The file may grow while it is read.
    if (out.size() > max_bytes) {
      ::close(fd);
      return FailErrno(EFBIG, "read " + path);
    }
  }
  ::close(fd);
  return out;
}

Status TempFile::WriteAll(const void* data, std::size_t n) {
  return WriteFd(fd_, data, n, path_);
}

Status TempFile::Sync() {
  if (::fsync(fd_) != 0) return FailErrno(errno, "sync " + path_);
  return {};
}

Status TempFile::Publish(const std::string& target, int mode) {
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) {
    int err = errno;
    Discard();
    return FailErrno(err, "chmod " + path_);
  }
  // Closing comes before the rename so that an error reported only at close leaves the old target
  // in place.
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) {
    int err = errno;
    Discard();
    return FailErrno(err, "close " + path_);
  }
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    int err = errno;
    Discard();
    return FailErrno(err, "rename " + target);
  }
  path_.clear();
  return {};
}

Status WriteAtomic(const std::string& path, std::string_view data, int mode,
                   bool sync) {
  // The temporary file shares the target's folder because rename cannot cross file systems.
  auto tmp = TempFile::Create(DirName(path), ".tmp-");
  if (!tmp) return std::unexpected(tmp.error());
  if (auto s = tmp->WriteAll(data); !s) return s;
  if (sync) {
    if (auto s = tmp->Sync(); !s) return s;
  }
  return tmp->Publish(path, mode);
}

}  // namespace brevane::files
