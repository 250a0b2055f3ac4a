/*
 * Keeps the heap settings in process-wide atomics and asks glibc for the live bytes.
 */
#include "scan/heap.h"

#include <malloc.h>

#include <atomic>
#include <limits>

namespace brevane::scan {
namespace {

std::atomic<std::int64_t> soft_limit{std::numeric_limits<std::int64_t>::max()};
std::atomic<int> reclaim_percent{100};

}  // namespace

HeapSettings CurrentHeapSettings() {
  return {soft_limit.load(), reclaim_percent.load()};
}

HeapSettings SetHeapSettings(HeapSettings settings) {
  // The limit is swapped first, then the percentage, not both as one step.
  return {soft_limit.exchange(settings.SoftLimit),
          reclaim_percent.exchange(settings.ReclaimPercent)};
}

std::uint64_t HeapLiveBytes() {
  struct mallinfo2 info = mallinfo2();
  // uordblks leaves out blocks mapped on their own; hblkhd adds them.
  return info.uordblks + info.hblkhd;
}

}  // namespace brevane::scan
