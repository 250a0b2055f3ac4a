// The mount points of the system, read from /proc/self/mountinfo, so that
// a volume mounted or unmounted under a root is recorded as such (a scan
// does not cross mount points; what a folder shows changed without any
// event in it).
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace brevane::recorder {

// Mount points (unescaped paths) of mountinfo text.
std::set<std::string> ParseMountPoints(std::string_view mountinfo);
// The current mount points; empty when mountinfo can't be read.
std::set<std::string> MountPoints();

}  // namespace brevane::recorder
