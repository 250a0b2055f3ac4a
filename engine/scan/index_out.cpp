/*
 * Decides whether an index may be written at a given path, by looking at what is there and
 * changing nothing. CheckIndexOut first requires the folder, then goes through the names the write
 * touches: a missing one passes, and HasMagic opens each of the others and compares its first four
 * bytes. The first name that fails ends the check with an error, so it has to run before the write
 * starts.
 */
#include "scan/index_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "bvx/inc.h"
#include "bvx/shared.h"
#include "files/temp_file.h"
#include "scan/write_index.h"

namespace brevane::scan {
namespace {

// Whether path holds a regular file that begins with magic. Opened without
// following a link and without blocking, so a FIFO put there cannot hang
// the check.
Result<bool> HasMagic(const std::string& path, std::string_view magic) {
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return false;  // a symbolic link
    return FailErrno(errno, "open " + path);
  }
  struct stat st {};
  bool ours = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char head[4] = {};
    // A file shorter than four bytes, an empty one included, gives a short read and counts as
    // foreign.
    ours = ::pread(fd, head, sizeof head, 0) == sizeof head &&
           std::memcmp(head, magic.data(), sizeof head) == 0;
  }
  ::close(fd);
  return ours;
}

}  // namespace

Status CheckIndexOut(const std::string& path) {
  const std::string dir = files::DirName(path);
  struct stat st {};
  // stat follows links, so the folder itself may be reached through one.
  if (::stat(dir.c_str(), &st) != 0) {
    return FailErrno(errno, "index folder " + dir);
  }
  if (!S_ISDIR(st.st_mode)) return Fail(dir + " is not a folder");

  const std::string pending = PendingPath(path);
  struct target {
    std::string path;
    std::string_view magic;
  };
  const target targets[] = {
      {path, "BVX1"},
      {bvx::SharedPath(path), "BVS1"},
      {pending, "BVX1"},
      {bvx::SharedPath(pending), "BVS1"},
      {bvx::IncPath(pending), "BVI1"},
  };
  for (const target& t : targets) {
    // lstat sees a dangling link as present, so it goes on to be refused; stat would report it
    // missing and let it pass.
    if (::lstat(t.path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return FailErrno(errno, "lstat " + t.path);
    }
    auto ours = HasMagic(t.path, t.magic);
    if (!ours) return std::unexpected(ours.error());
    if (!*ours) {
      return Fail(t.path + " is not a " +
                  std::string(t.magic == "BVX1"   ? "brevane index"
                              : t.magic == "BVS1" ? "shared-objects file"
                                                  : "sidecar") +
                  "; refusing to replace it");
    }
  }
  return {};
}

}  // namespace brevane::scan
