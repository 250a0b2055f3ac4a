// The mounts of this process's mount namespace, from /proc/self/mountinfo:
// which file system each mount shows and from which folder of it, so that a
// folder reached through a bind mount can be recognised.
#pragma once

#include <string_view>
#include <vector>

#include "bridge/volume.h"

namespace brevane::protect {

using Mount = bridge::MountEntry;

// Parses mountinfo text, in its order (later mounts sit on top of earlier
// ones at the same point), keeping only mounts whose root and mount point
// are absolute paths. Lines that do not parse are skipped.
std::vector<Mount> ParseMountInfo(std::string_view text);

// The current mount table; empty when it cannot be read.
std::vector<Mount> ReadMountTable();

}  // namespace brevane::protect
