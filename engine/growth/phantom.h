// The phantom set of an index: the directories whose sizes may read high
// after an incremental scan. Such a scan can count a clone in a folder it
// listed while the clone's source still counts as a plain file in a folder
// it did not list; the object is then counted twice until the next full
// scan. The sidecar (.bvi) marks those objects as approximate; the
// directory that owns each one, and all its ancestors, are in the set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "bvx/reader.h"
#include "errors/error.h"

namespace brevane::growth {

using NodeSet = std::unordered_set<bvx::NodeID>;

// The sidecar row flag of an object whose count is approximate.
inline constexpr std::uint8_t kApproxObjectRow = 0x08;

// What the phantom set is computed from, so it can be computed without an
// index file.
struct PhantomSource {
  // The object ids of the sidecar rows flagged approximate; the error
  // bvx::NoIncSidecar() when there is no sidecar.
  std::function<Result<std::vector<std::uint32_t>>()> Flagged;
  // The owner node of an object.
  std::function<Result<bvx::NodeID>(std::uint32_t)> Owner;
  // Root first, the node itself last.
  std::function<std::vector<bvx::NodeID>(bvx::NodeID)> Ancestors;
};

// The set from its source; no sidecar gives the empty set.
Result<NodeSet> ComputePhantom(const PhantomSource& source);

// The index's phantom set, from a process-wide cache of at most 8 sets
// keyed by (file path, root, creation time, index id). Errors are not cached.
// The cache's lock is never held while a set is computed, so two threads that
// miss at once both compute and the later one's set stays.
Result<std::shared_ptr<const NodeSet>> Phantom(const bvx::Index& index);

// Entries in the cache now; for tests.
std::size_t PhantomCacheSizeForTesting();

}  // namespace brevane::growth
