// The identity of the volume that holds a path: a 16-byte UUID that stays
// the same across mounts and reboots.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace brevane::bridge {

using UUID = std::array<std::uint8_t, 16>;

// The file system's own UUID (libblkid, /dev/disk/by-uuid) when it has one;
// otherwise (tmpfs, overlay, network file systems) a UUID derived from the
// file-system id, type, mount source and mount point, so the same mount
// gives the same UUID every time. Fails only when the path cannot be
// statted or no mount holds it.
Result<UUID> VolumeUUID(std::string_view path);

// One line of /proc/self/mountinfo.
struct MountEntry {
  std::uint64_t dev = 0;  // makedev(major, minor)
  std::string root;       // the folder of the file system shown here
  std::string mount_point;
  std::string fs_type;
  std::string source;
};

// Lines that cannot be parsed are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The mount that holds `path` with device `dev`: among the mounts of that
// device the one whose mount point is the longest prefix of the path (the
// last one listed when none is); without any, the longest prefix of all.
// Null when nothing matches.
const MountEntry* FindMount(const std::vector<MountEntry>& mounts,
                            std::uint64_t dev, std::string_view path);

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (either case) into 16 bytes.
bool ParseUUIDText(std::string_view text, UUID* out);

// The stable stand-in for a file system without a UUID: the first 16 bytes
// of a SHA-256 over its facts, marked as a version 8 UUID.
UUID DerivedUUID(std::uint64_t fsid, const MountEntry& mount);

}  // namespace brevane::bridge
