/*
 * Opens folders without following symbolic links and checks that the folder reached is the one the
 * caller expected. OpenDir cuts a path into pieces below kPathMax and opens each relative to the
 * descriptor of the one before, through openat2 or, once openat2_missing is set, one component at
 * a time. OpenDir and OpenDirAt both hand an opened descriptor to Checked, which compares device
 * and inode numbers. The inner openers return a descriptor or a negated errno, which the public
 * functions turn into an error. HoldDir separately counts kept descriptors against a cap, using
 * atomics shared by all threads.
 */
#include "bridge/open_dir.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace brevane::bridge {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

// Goes from false to true and is never reset. Relaxed order is enough because no other data
// depends on it: a thread that still reads false only makes one more failing call.
std::atomic<bool> openat2_missing{false};

// Opening a symbolic link with O_DIRECTORY | O_NOFOLLOW answers ENOTDIR;
// callers expect ELOOP for a link anywhere in the path.
int RefineNotDir(int at, const char* name, int err) {
  struct stat st;
  // The link itself is examined, not its target. A plain file in that place keeps ENOTDIR, and so
  // does a name that can no longer be examined.
  if (err == ENOTDIR && fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    return ELOOP;
  }
  return err;
}

// Opens one piece (shorter than kPathMax) relative to `at`; -errno on
// failure.
int OpenPiece(int at, const std::string& piece) {
  if (!openat2_missing.load(std::memory_order_relaxed)) {
    // The braces zero the whole struct, which matters because openat2 answers EINVAL for a
    // non-zero mode without O_CREAT.
    open_how how{};
    how.flags = kDirFlags;
    how.resolve = RESOLVE_NO_SYMLINKS;
    long fd = syscall(SYS_openat2, at, piece.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    int err = errno;
    if (err == EPERM) {
      // No read-only open of a folder answers EPERM; a sandbox that
      // filters unknown system calls does. Walk instead, and keep walking
      // when that works.
      int walked = OpenDirByComponents(at, piece);
      // Set only after a successful walk. If the walk fails too, openat2 is not shown to be the
      // cause, so the next open tries it again.
      if (walked >= 0) openat2_missing.store(true, std::memory_order_relaxed);
      return walked;
    }
    // Any error but ENOSYS is a real answer about the path and is returned; only ENOSYS goes on to
    // the walk below.
    if (err != ENOSYS) return -RefineNotDir(at, piece.c_str(), err);
    openat2_missing.store(true, std::memory_order_relaxed);
  }
  return OpenDirByComponents(at, piece);
}

// Checks the folder open at fd against the identity expected; closes fd
// on every failure.
Result<OpenedDir> Checked(int fd, std::uint64_t expected_dev,
                          std::uint64_t expected_ino, DirID* found) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // Saved first, since close may overwrite errno.
    int err = errno;
    close(fd);
    return FailErrno(err, "fstat");
  }
  OpenedDir dir{fd, DirID{static_cast<std::uint64_t>(st.st_dev),
                          static_cast<std::uint64_t>(st.st_ino)}};
  // Written before the comparison, so the caller learns the identity found even when it is
  // refused.
  if (found != nullptr) *found = dir.id;
  // An expected_ino of 0 turns the check off, whatever expected_dev holds.
  if (expected_ino != 0 &&
      (dir.id.Dev != expected_dev || dir.id.Ino != expected_ino)) {
    close(fd);
    return Fail(ErrIdentityChanged());
  }
  return dir;
}

std::atomic<int> held{0};
std::atomic<int> heldCap{-1};  // -1: not yet read from the limit

int CapFromLimit() {
  struct rlimit rl {};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
  const rlim_t soft = rl.rlim_cur;
  if (soft == RLIM_INFINITY) return 4096;
  // Must come before the subtraction: rlim_t is unsigned, so a limit below 256 would wrap to a
  // huge cap.
  if (soft <= 256) return 0;
  // A soft limit of 1024 gives (1024 - 256) / 2 = 384; from 8448 upwards the result stays at 4096.
  return static_cast<int>(std::min<rlim_t>((soft - 256) / 2, 4096));
}

}  // namespace

const Error& ErrIdentityChanged() {
  static const Error error = Error::Sentinel("directory identity changed");
  return error;
}

// Also turns false after an EPERM followed by a walk that worked. Before the first open it is true
// on any kernel, as nothing has been tried yet.
bool HaveOpenat2() { return !openat2_missing.load(); }

PathChunk SplitPathChunk(std::string_view path) {
  if (path.size() < kPathMax) return {path, {}, 0};
  // A slash at 4094 at the latest makes a piece of at most 4095 bytes, leaving one for the zero
  // byte. The slash stays in the piece, so a cut right after the root still leaves "/" to open.
  std::size_t slash = path.rfind('/', kPathMax - 2);
  if (slash == std::string_view::npos) return {{}, {}, ENAMETOOLONG};
  // A rest that began with "/" would be an absolute path, and openat would then ignore the
  // descriptor of the piece before.
  std::string_view rest = path.substr(slash + 1);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return {path.substr(0, slash + 1), rest, 0};
}

int OpenDirByComponents(int at, std::string_view path) {
  if (path.empty()) return -ENOENT;
  int cur = at;
  // True once cur is a descriptor opened here; the caller's `at` is never closed.
  bool own = false;
  auto drop = [&] {
    if (own) close(cur);
  };
  if (path.front() == '/') {
    cur = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (cur < 0) return -errno;
    own = true;
  }
  // The components, skipping empty ones ("a//b", a leading or trailing "/").
  std::string name;
  std::size_t pos = 0;
  bool opened_last = false;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view comp = path.substr(pos, end - pos);
    pos = end + 1;
    if (comp.empty()) continue;
    // Looks past repeated slashes to learn whether another name follows. In "a//b/", a is passed
    // through with O_PATH, while b counts as last despite its slash and is opened for reading.
    // O_PATH needs no read permission on the folders on the way.
    std::size_t next = pos;
    while (next < path.size() && path[next] == '/') ++next;
    bool last = next >= path.size();
    name.assign(comp);
    int flags =
        last ? kDirFlags : (O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    int fd = openat(cur, name.c_str(), flags);
    if (fd < 0) {
      int err = errno;
      // Must run before drop, because it looks the name up in cur.
      err = RefineNotDir(cur, name.c_str(), err);
      drop();
      return -err;
    }
    drop();
    cur = fd;
    own = true;
    opened_last = last;
    if (last) break;
  }
  if (!opened_last) {
    // Only slashes: the path names the root itself (or `at` for "").
    int fd = openat(cur, ".", kDirFlags);
    int err = errno;
    drop();
    return fd >= 0 ? fd : -err;
  }
  return cur;
}

Result<OpenedDir> OpenDir(std::string_view path, std::uint64_t expected_dev,
                          std::uint64_t expected_ino, DirID* found) {
  PathChunk chunk = SplitPathChunk(path);
  if (chunk.err != 0) return FailErrno(chunk.err, "open");
  int fd = OpenPiece(AT_FDCWD, std::string(chunk.piece));
  // Each piece is opened relative to the previous descriptor, which is then closed. A failed piece
  // leaves its negated errno in fd, which ends the loop and survives the close.
  while (fd >= 0 && !chunk.rest.empty()) {
    chunk = SplitPathChunk(chunk.rest);
    if (chunk.err != 0) {
      close(fd);
      return FailErrno(chunk.err, "open");
    }
    int next = OpenPiece(fd, std::string(chunk.piece));
    close(fd);
    fd = next;
  }
  if (fd < 0) return FailErrno(-fd, "open");
  return Checked(fd, expected_dev, expected_ino, found);
}

Result<OpenedDir> OpenDirAt(int parent, std::string_view name,
                            std::uint64_t expected_dev,
                            std::uint64_t expected_ino, DirID* found) {
  // The explicit length 2 puts the zero byte into the searched set. Without it a name such as "a",
  // zero byte, "b" would pass and c_str would open "a" instead.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) !=
          std::string_view::npos) {
    return FailErrno(EINVAL, "open");
  }
  const std::string component(name);
  int fd = openat(parent, component.c_str(), kDirFlags);
  if (fd < 0) {
    return FailErrno(RefineNotDir(parent, component.c_str(), errno), "open");
  }
  return Checked(fd, expected_dev, expected_ino, found);
}

HeldDir HoldDir(int fd) {
  if (fd < 0) return nullptr;
  // Adding before comparing keeps two threads from both taking the last place. With a cap of 2 and
  // one folder held, the first gets 1 and stays, the second gets 2 and takes its count back.
  if (held.fetch_add(1, std::memory_order_relaxed) >= HeldDirCap()) {
    held.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
  }
  // The place is given back only after the descriptor is closed.
  return HeldDir(new int(fd), [](const int* p) {
    close(*p);
    delete p;
    held.fetch_sub(1, std::memory_order_relaxed);
  });
}

int HeldDirs() { return held.load(std::memory_order_relaxed); }

// The limit is read on first use and kept, so later changes of RLIMIT_NOFILE go unnoticed.
int HeldDirCap() {
  int cap = heldCap.load(std::memory_order_relaxed);
  if (cap < 0) {
    cap = CapFromLimit();
    heldCap.store(cap, std::memory_order_relaxed);
  }
  return cap;
}

void SetHeldDirCap(int cap) {
  // A negative cap becomes 0, since a negative value means "not yet read" and would bring back the
  // cap from the limit. Folders already held stay open.
  heldCap.store(std::max(cap, 0), std::memory_order_relaxed);
}

}  // namespace brevane::bridge
