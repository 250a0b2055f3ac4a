// The process-wide heap settings of a scan and the heap figures that the
// write marks print.
//
// Without a collector there is nothing to tune at run time: the soft limit
// and the reclamation percentage are the budget other parts of the scanner
// size their in-memory structures from (and that an incremental scan
// raises). The scan sets them for its duration and restores them after.
#pragma once

#include <cstdint>

namespace brevane::scan {

struct HeapSettings {
  std::int64_t SoftLimit;  // bytes
  int ReclaimPercent;      // growth past the live size before reclaiming
};

// Unlimited and 100 % until a scan sets them.
HeapSettings CurrentHeapSettings();
// Sets both and returns the previous values.
HeapSettings SetHeapSettings(HeapSettings settings);

// Bytes the allocator holds in live objects (small and mapped blocks).
std::uint64_t HeapLiveBytes();

}  // namespace brevane::scan
