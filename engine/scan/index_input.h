// What the index writer reads of a finished scan. The walk's ScanResult
// owns all of it; indexInput (write_index.h) points this record at it, and
// tests point it at a hand-built tree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "account/key.h"
#include "account/table.h"
#include "bvx/types.h"
#include "large/candidates.h"
#include "scan/incomplete.h"
#include "scan/options.h"
#include "scan/stats.h"
#include "tree/tree.h"

namespace brevane::scan {

// More references than this go through the external sort on the way to
// the .bvs; the shared-objects writer keeps the same limit in memory.
inline constexpr std::uint64_t kRefsSpillThreshold = 33554432;  // 32 Mi

struct IndexInput {
  tree::Tree* tree = nullptr;  // every node complete
  tree::NodeID root = 0;
  std::uint64_t rootDev = 0;     // the root's identity at its open, for the
  std::uint64_t rootIno = 0;     // incremental sidecar
  std::int64_t rootCtime = 0;    // ns since the epoch
  scan::Stats* stats = nullptr;  // read, and given the write statistics
  const IncompleteList* incomplete = nullptr;  // may be null: none
  account::Table* table = nullptr;             // resolved
  large::candidates* candidates = nullptr;     // prepared
  const Options* opt = nullptr;                // with defaults applied
  // The owner name an incremental scan looked up for a shared object the
  // table holds no name for; may be empty.
  std::function<std::string(const account::Key&, std::uint8_t kind)> ownerName;
  // Folders whose listing timed out: scans in a row. May be null.
  const std::unordered_map<tree::NodeID, std::uint32_t>* timedOut = nullptr;
  // When set, given the ids of the written folders flagged
  // bvx::kFlagsUnread, the root aside, ascending: what carrying sizes
  // forward would otherwise read the whole index for.
  std::vector<bvx::NodeID>* unread = nullptr;
  // References above this many take the spilled path (tests lower it).
  std::uint64_t refsSpillThreshold = kRefsSpillThreshold;
};

}  // namespace brevane::scan
