/*
 * Sets two glibc malloc thresholds from byte counts, capping each at INT_MAX because mallopt takes
 * an int.
 */
#include "proc/freed_memory.h"

#include <malloc.h>

#include <climits>

namespace brevane::proc {

void KeepFreedMemory(std::size_t largest_block, std::size_t keep) {
  auto as_int = [](std::size_t n) {
    return static_cast<int>(n < INT_MAX ? n : INT_MAX);
  };
  (void)::mallopt(M_MMAP_THRESHOLD, as_int(largest_block));
  (void)::mallopt(M_TRIM_THRESHOLD, as_int(keep));
}

}  // namespace brevane::proc
