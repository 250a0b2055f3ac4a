// Folder identities a walk looks each of its folders up in (the excluded
// folders): a handful at most, kept sorted and searched by comparison. A
// hash set paid a division for its bucket on every lookup, the larger part
// of the cost of a rescan's copy of a folder.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <vector>

namespace brevane::scan {

struct devIno {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  auto operator<=>(const devIno&) const = default;
};

class folderSet {
 public:
  void insert(const devIno& id) {
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (at == ids_.end() || *at != id) ids_.insert(at, id);
  }
  bool contains(const devIno& id) const {
    return std::binary_search(ids_.begin(), ids_.end(), id);
  }
  bool empty() const { return ids_.empty(); }

 private:
  std::vector<devIno> ids_;  // ascending
};

}  // namespace brevane::scan
