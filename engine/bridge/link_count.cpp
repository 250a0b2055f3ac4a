/*
 * Counts a file's hard links through statx when its path is known, and answers with a fixed error
 * when only its id is.
 */
#include "bridge/link_count.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <string>

namespace brevane::bridge {

const Error& ErrNoLookupByID() {
  // One static object for the whole process, because callers recognise the error by identity.
  static const Error error = Error::Sentinel(
      "finding a file by its id is not supported on this system");
  return error;
}

Result<std::uint32_t> LinkCount(std::string_view volume_path,
                                std::uint64_t /*file_id*/,
                                std::int64_t /*crtime_ns*/) {
  std::string path(volume_path);
  struct statfs sf;
  if (statfs(path.c_str(), &sf) != 0) return FailErrno(errno, "statfs " + path);
  return Fail(ErrNoLookupByID());
}

Result<std::uint32_t> LinkCountAt(std::string_view path, std::uint64_t file_id,
                                  std::int64_t crtime_ns) {
  std::string p(path);
  struct statx sx;
  // Without following links, a symlink put in the file's place is judged by its own inode and
  // gives 0.
  if (statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW,
            STATX_INO | STATX_NLINK | STATX_BTIME, &sx) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return 0u;
    return FailErrno(errno, "statx " + p);
  }
  if (sx.stx_ino != file_id) return 0u;
  std::int64_t birth = 0;
  // Nanoseconds since the epoch: 5 s and 7 ns become 5000000007.
  if (sx.stx_mask & STATX_BTIME) {
    birth = static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1'000'000'000 +
            sx.stx_btime.tv_nsec;
  }
  if (birth != crtime_ns) return 0u;
  return static_cast<std::uint32_t>(sx.stx_nlink);
}

}  // namespace brevane::bridge
