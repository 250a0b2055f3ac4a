/*
 * A process-wide flag, never cleared once set, turns unmapping into a no-op that reports success.
 */
#include "bvx/unmap.h"

#include <sys/mman.h>

#include <atomic>

namespace brevane::bvx {
namespace {

std::atomic<bool> keep_until_exit{false};

}  // namespace

void KeepMappingsUntilExit() noexcept {
  // Relaxed order is enough, as the flag publishes no other data.
  keep_until_exit.store(true, std::memory_order_relaxed);
}

int UnmapFile(const void* p, std::size_t n) noexcept {
  if (keep_until_exit.load(std::memory_order_relaxed)) return 0;
  return ::munmap(const_cast<void*>(p), n);
}

}  // namespace brevane::bvx
