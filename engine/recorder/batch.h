// The changes seen since the last append to the journals: folders whose
// entries changed, coalesced per device and path, so a folder touched a
// thousand times in a second costs one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/events.h"

namespace brevane::recorder {

class Batch {
 public:
  // Past this many distinct folders on one device the batch keeps a single
  // drop for it instead: the next incremental rescan of the device runs in
  // full, and memory stays bounded under any churn.
  static constexpr std::size_t kMaxFolders = 100000;

  // Notes a change of the folder at path (absolute) with the event flags.
  void Add(std::uint64_t dev, const std::string& path, std::uint32_t flags);
  // Notes that events of the device were lost.
  void Drop(std::uint64_t dev);

  bool empty() const { return pending_.empty(); }
  std::size_t size() const;
  // The entries per device, in path order, leaving the batch empty.
  std::map<std::uint64_t, std::vector<bridge::JournalEntry>> Take();
  // Leaves out the device's changes (it is no longer watched).
  void Forget(std::uint64_t dev) { pending_.erase(dev); }

 private:
  struct Folders {
    bool dropped = false;
    std::unordered_map<std::string, std::uint32_t> flags;
  };
  std::map<std::uint64_t, Folders> pending_;
};

}  // namespace brevane::recorder
