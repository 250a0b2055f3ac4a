/*
 * Gathers the facts of one path from three sources: statvfs gives the block counts, stat the
 * device number, and the process's mount table the mount point and type. The device number and the
 * link-free path together select the mount entry, and a failure at any of these steps ends the
 * lookup with an error.
 */
#include "ledger/volume.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "bridge/volume.h"
#include "files/temp_file.h"

namespace brevane::ledger {
namespace {

// The path with links resolved, so that it compares with mount points;
// the path itself when it cannot be resolved.
std::string Resolved(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string out(real);
  std::free(real);
  return out;
}

}  // namespace

Result<Volume> Statfs(const std::string& path) {
  struct statvfs sv;
  if (::statvfs(path.c_str(), &sv) != 0) {
    return FailErrno(errno, "statfs " + path);
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FailErrno(errno, "stat " + path);
  auto table = files::ReadFile("/proc/self/mountinfo");
  if (!table) return std::unexpected(table.error().Wrap("statfs " + path));
  const std::vector<bridge::MountEntry> mounts = bridge::ParseMountInfo(*table);
  const bridge::MountEntry* mount = bridge::FindMount(
      mounts, static_cast<std::uint64_t>(st.st_dev), Resolved(path));
  if (mount == nullptr) return Fail("statfs " + path + ": no mount holds it");

  // statvfs counts blocks in units of f_frsize; f_bsize is the fallback when that is zero. With
  // 1000 blocks and f_frsize 4096 the capacity is 4,096,000 bytes.
  const std::uint64_t block = sv.f_frsize != 0 ? sv.f_frsize : sv.f_bsize;
  Volume v;
  v.Path = path;
  v.Mount = mount->mount_point;
  v.FSType = mount->fs_type;
  v.Capacity = std::uint64_t{sv.f_blocks} * block;
  v.Free = std::uint64_t{sv.f_bfree} * block;
  v.Avail = std::uint64_t{sv.f_bavail} * block;
  v.FilesUsed = std::uint64_t{sv.f_files} - std::uint64_t{sv.f_ffree};
  return v;
}

void to_json(nlohmann::ordered_json& out, const Volume& v) {
  out = nlohmann::ordered_json::object();
  out["Path"] = v.Path;
  out["Mount"] = v.Mount;
  out["FSType"] = v.FSType;
  out["Capacity"] = v.Capacity;
  out["Free"] = v.Free;
  out["Avail"] = v.Avail;
  out["FilesUsed"] = v.FilesUsed;
}

}  // namespace brevane::ledger
