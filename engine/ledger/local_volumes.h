// The Linux stand-in for the containers and volumes that diskutil reports
// elsewhere: one container per local block-device file system in the
// mount table, holding one volume whose space in use is capacity minus
// free. The file system that holds the home folder has the role "Data";
// the one mounted on "/" has "System" when it is another one.
//
// What it cannot know: space the system could purge on demand and blocks
// held only by snapshots; they are simply part of the space in use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bridge/volume.h"
#include "errors/error.h"
#include "ledger/diskutil.h"

namespace brevane::ledger {

// What the layer asks of the system, replaceable by tests.
struct LocalSystem {
  std::string mountinfo;  // the text of /proc/self/mountinfo
  std::string home;       // the home folder; "" when unknown
  // Device of a path (stat), or an error.
  std::function<Result<std::uint64_t>(const std::string&)> device;
  // Capacity and free bytes of a mount point (statvfs).
  std::function<Result<std::pair<std::uint64_t, std::uint64_t>>(
      const std::string&)>
      space;
  // The UUID text of the file system mounted there.
  std::function<Result<std::string>(const std::string&)> uuid;
};

// The live system: /proc/self/mountinfo, $HOME, stat, statvfs, libblkid.
Result<LocalSystem> LiveSystem();

// One container per distinct device whose mount source is a block device
// (major number not 0, or a /dev/ node), in mount-table order, each named
// by its first mount of the file system's own root; file systems that
// cannot be statted are left out.
std::vector<Container> LocalContainers(const LocalSystem& sys);

// The UUID of a bridge::VolumeUUID as text, lower case with dashes.
std::string UUIDText(const bridge::UUID& u);

}  // namespace brevane::ledger

namespace brevane::ledger {

// The folder that stands for the Data volume: /System/Volumes/Data where
// it exists, else "/".
std::string DataVolumePath();

}  // namespace brevane::ledger
