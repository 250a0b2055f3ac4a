/*
 * Reads the kernel's mount table and drops entries without absolute paths.
 */
#include "protect/mount_table.h"

#include <algorithm>

#include "files/temp_file.h"

namespace brevane::protect {

std::vector<Mount> ParseMountInfo(std::string_view text) {
  std::vector<Mount> out = bridge::ParseMountInfo(text);
  // A namespace mount can have a root such as net:[4026531840], which names no folder.
  std::erase_if(out, [](const Mount& m) {
    return !m.root.starts_with('/') || !m.mount_point.starts_with('/');
  });
  return out;
}

std::vector<Mount> ReadMountTable() {
  auto text = files::ReadFile("/proc/self/mountinfo");
  if (!text) return {};
  return ParseMountInfo(*text);
}

}  // namespace brevane::protect
