// The file system that holds a path, as a person on Linux knows it: its
// type, the point where it is mounted and its label.
#pragma once

#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::bridge {

struct FileSystem {
  std::string type;         // "ext4", "xfs", "btrfs", ...
  std::string mount_point;  // where the mount that holds the path is
  std::string label;        // the block device's label; empty without one
};

// From /proc/self/mountinfo and libblkid. Fails when the path can't be
// statted or no mount holds it.
Result<FileSystem> FileSystemOf(std::string_view path);

// The name of a volume without facts of its own: its label, else the point
// where it is mounted.
std::string VolumeNameOf(const FileSystem& fs);

// Whether file systems of this type keep snapshots of their own, which hold
// blocks after their files are deleted.
bool KeepsSnapshots(std::string_view type);

}  // namespace brevane::bridge
