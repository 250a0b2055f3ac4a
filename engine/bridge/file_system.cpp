/*
 * Finds the mount that holds a path and the label of its device. FileSystemOf takes the device
 * number from stat and the mounts from mountinfo, FindMount picks one by device and path, and
 * LabelOf asks libblkid about its source.
 */
#include "bridge/file_system.h"

#include <blkid/blkid.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "bridge/volume.h"
#include "files/temp_file.h"

namespace brevane::bridge {
namespace {

std::string LabelOf(const std::string& device) {
  // Sources such as "none" or "tmpfs" are no device nodes and have no label to look up.
  if (!device.starts_with("/dev/")) return "";
  char* value = blkid_get_tag_value(nullptr, "LABEL", device.c_str());
  if (value == nullptr) return "";
  std::string out(value);
  // libblkid hands over a malloc'ed string, so it is copied and freed here.
  std::free(value);
  return out;
}

}  // namespace

Result<FileSystem> FileSystemOf(std::string_view path) {
  const std::string p(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return FailErrno(errno, "stat " + p);
  auto text = files::ReadFile("/proc/self/mountinfo");
  if (!text) return std::unexpected(text.error());
  const std::vector<MountEntry> mounts = ParseMountInfo(*text);
  const MountEntry* m =
      FindMount(mounts, static_cast<std::uint64_t>(st.st_dev), p);
  if (m == nullptr) return Fail("no mount holds " + p);
  return FileSystem{m->fs_type, m->mount_point, LabelOf(m->source)};
}

std::string VolumeNameOf(const FileSystem& fs) {
  return fs.label.empty() ? fs.mount_point : fs.label;
}

bool KeepsSnapshots(std::string_view type) {
  return type == "btrfs" || type == "zfs" || type == "bcachefs";
}

}  // namespace brevane::bridge
