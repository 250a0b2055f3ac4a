// The mounts of this process's mount namespace, from /proc/self/mountinfo:
// which file system each mount shows and from which folder of it, so that a
// folder reached through a bind mount can be recognised.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace brevane::protect {

struct Mount {
  dev_t dev = 0;            // the file system (major:minor)
  std::string root;         // the folder of that file system shown here
  std::string mount_point;  // where it shows
};

// Parses mountinfo text, in its order (later mounts sit on top of earlier
// ones at the same point). Lines that do not parse are skipped.
std::vector<Mount> ParseMountInfo(std::string_view text);

// The current mount table; empty when it cannot be read.
std::vector<Mount> ReadMountTable();

}  // namespace brevane::protect
