// One folder a walk has found and not yet listed.
#pragma once

#include <cstdint>
#include <string>

namespace brevane::sched {

struct Job {
  std::uint32_t Node = 0;  // the folder's node number in the scan's tree
  std::string Path;        // full path, raw bytes
  std::uint64_t Dev = 0;   // device number the folder is expected to have
  std::uint64_t Ino = 0;   // inode number it is expected to have

  bool operator==(const Job&) const = default;
};

}  // namespace brevane::sched
