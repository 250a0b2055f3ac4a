// One folder a walk has found and not yet listed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace brevane::sched {

struct Job {
  std::uint32_t Node = 0;  // the folder's node number in the scan's tree
  std::string Path;        // full path, raw bytes
  std::uint64_t Dev = 0;   // device number the folder is expected to have
  std::uint64_t Ino = 0;   // inode number it is expected to have
  // The folder that holds this one, still open when its lister kept it
  // (bridge::HeldDir): the folder is then opened by its name relative to
  // it. Not spilled: a job that comes back from the spill file has none
  // and is opened by Path.
  std::shared_ptr<const int> Parent;

  bool operator==(const Job&) const = default;
};

}  // namespace brevane::sched
