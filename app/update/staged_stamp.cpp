/*
 * Condenses a folder tree into the folder's inode number, a count of the entries below it and the
 * newest time seen, so that two stamps can be compared. The top folder is opened once and read
 * through that descriptor, and Walk goes down from there by descriptor too, adding to one shared
 * stamp. Symbolic links are counted but not followed.
 */
#include "app/update/staged_stamp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace brevane::kit {
namespace {

double Seconds(const statx_timestamp& t) {
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Adds the entries below the folder open at fd (which it takes over).
bool Walk(int fd, StagedStamp& stamp) {
  // From here closedir closes fd as well; only when fdopendir fails is it still ours to close.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
  if (!dir) {
    ::close(fd);
    return false;
  }
  while (const dirent* d = ::readdir(dir.get())) {
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    // Counted before statx, so an entry that can't be examined still changes the count.
    ++stamp.count;
    struct statx sx {};
    if (::statx(::dirfd(dir.get()), d->d_name, AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_MTIME | STATX_CTIME, &sx) != 0) {
      continue;
    }
    // The change time also moves on a chmod, or when a file's modification time is set back.
    stamp.newest =
        std::max({stamp.newest, Seconds(sx.stx_mtime), Seconds(sx.stx_ctime)});
    if (S_ISDIR(sx.stx_mode)) {
      const int sub = ::openat(::dirfd(dir.get()), d->d_name,
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) Walk(sub, stamp);
    }
  }
  return true;
}

}  // namespace

std::optional<StagedStamp> StagedStamp::of(const std::string& path) {
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MTIME, &sx) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  StagedStamp stamp;
  stamp.fileID = sx.stx_ino;
  stamp.newest = Seconds(sx.stx_mtime);
  if (!Walk(fd, stamp)) return std::nullopt;
  return stamp;
}

}  // namespace brevane::kit
