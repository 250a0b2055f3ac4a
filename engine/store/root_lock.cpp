/*
 * Takes a root's lock with flock and keeps the holder's record in the same file. LockFileAt
 * returns a RootLock that owns the descriptor; the holder then passes it to MarkHolder to write
 * its line and to Beat to renew the file's times. Readers go through ReadHolder, which joins the
 * parsed line with the file's modification time and needs no lock.
 */
#include "store/root_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "files/own_file.h"
#include "files/temp_file.h"
#include "store/dirs.h"

namespace brevane::store {

const Error& ErrLockBusy() {
  static const Error kBusy =
      Error::Sentinel("another brevane scan of this root is running");
  return kBusy;
}

RootLock::RootLock(RootLock&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  // Without this the moved-from object's destructor would close the descriptor and drop the lock
  // its new owner relies on.
  other.fd_ = -1;
}

RootLock& RootLock::operator=(RootLock&& other) noexcept {
  if (this != &other) {
    // Any lock this object already held is released before it takes over the other one.
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

void RootLock::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<RootLock> LockFileAt(const std::string& path, bool wait) {
  if (auto made = MakeDirs(files::DirName(path)); !made) {
    return std::unexpected(made.error());
  }
  auto opened = files::OpenOwnFile(path, O_RDWR | O_CREAT, 0600);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  // Owns the descriptor from here on, so each return below either hands it over or closes it.
  RootLock lock(fd, path);
  const int op = LOCK_EX | (wait ? 0 : LOCK_NB);
  int rc;
  // A signal can interrupt a waiting flock; the wait is then taken up again instead of being
  // reported as a failure.
  do {
    rc = ::flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first, since closing the descriptor may change errno.
    int err = errno;
    lock.Close();
    // Only a non-waiting attempt gets EWOULDBLOCK, and it becomes the sentinel that callers test
    // for with Is.
    if (err == EWOULDBLOCK) return Fail(ErrLockBusy());
    return FailErrno(err, "lock " + path);
  }
  return lock;
}

Status MarkHolder(const RootLock& lock, int pid, Micros start) {
  std::string line = "brevane-scan pid=" + std::to_string(pid) + " start=" +
                     std::to_string(start.time_since_epoch().count()) + "\n";
  // Written over the previous holder's line, then cut to its length: the
  // lock file mostly holds a line of the same length already, and cutting
  // a file to nothing first costs the file system far more than the write.
  const char* p = line.data();
  // pwrite may write less than asked, so the loop goes on from where it stopped.
  std::size_t left = line.size();
  off_t offset = 0;
  while (left > 0) {
    ssize_t n = ::pwrite(lock.fd(), p, left, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno(errno, "write " + lock.path());
    p += n;
    left -= static_cast<std::size_t>(n);
    offset += n;
  }
  struct stat st {};
  if (::fstat(lock.fd(), &st) != 0) {
    return FailErrno(errno, "stat " + lock.path());
  }
  // Cuts the tail of a longer earlier line: a 34-byte line written over a 42-byte one leaves 8
  // stale bytes until this runs.
  if (st.st_size > offset && ::ftruncate(lock.fd(), offset) != 0) {
    return FailErrno(errno, "truncate " + lock.path());
  }
  return {};
}

Status Beat(const RootLock& lock) {
  // The open file is the lock file itself (it is never removed or
  // replaced), so its descriptor stands for its path.
  if (::futimens(lock.fd(), nullptr) != 0) {
    return FailErrno(errno, "touch " + lock.path());
  }
  return {};
}

namespace {

// Reads a decimal number off the front of text and moves text past it. On failure, including a
// value too large for T, text stays as it was.
template <class T>
bool TakeNumber(std::string_view& text, T& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // A leading '+' is accepted as well as '-'.
  if (begin != end && *begin == '+') ++begin;
  auto [stop, ec] = std::from_chars(begin, end, out);
  if (ec != std::errc()) return false;
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
  return true;
}

}  // namespace

// Works from left to right, each step removing what it matched. Whatever follows the start number
// is ignored, so a line without its newline still parses.
std::optional<std::pair<int, Micros>> ParseHolderLine(std::string_view text) {
  constexpr std::string_view kPid = "brevane-scan pid=";
  constexpr std::string_view kStart = " start=";
  if (!text.starts_with(kPid)) return std::nullopt;
  text.remove_prefix(kPid.size());
  int pid = 0;
  if (!TakeNumber(text, pid)) return std::nullopt;
  if (!text.starts_with(kStart)) return std::nullopt;
  text.remove_prefix(kStart.size());
  std::int64_t start = 0;
  if (!TakeNumber(text, start)) return std::nullopt;
  if (pid <= 0) return std::nullopt;
  return std::pair{pid, Micros(std::chrono::microseconds(start))};
}

std::optional<Holder> ReadHolder(const std::string& path) {
  auto content = files::ReadFile(path);
  if (!content) return std::nullopt;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  auto parsed = ParseHolderLine(*content);
  if (!parsed) return std::nullopt;
  Holder holder;
  holder.PID = parsed->first;
  holder.Start = parsed->second;
  // The heartbeat is the file's modification time, so MarkHolder's write counts as one just as
  // Beat does.
  holder.Beat = std::chrono::sys_time<std::chrono::nanoseconds>(
      std::chrono::seconds(st.st_mtim.tv_sec) +
      std::chrono::nanoseconds(st.st_mtim.tv_nsec));
  return holder;
}

}  // namespace brevane::store
