#include "proc/one_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace brevane::proc {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Below the allocator's mapping threshold (128 KiB, fixed once the pad is
// set), so that these blocks come from the heap and make it grow.
constexpr std::size_t kNudge = std::size_t{96} << 10;

std::uintptr_t programBreak() {
  return reinterpret_cast<std::uintptr_t>(::sbrk(0));
}

}  // namespace

void ShareOneHeap(std::size_t pad) {
  (void)::mallopt(M_ARENA_MAX, 1);
  (void)::mallopt(M_TOP_PAD, static_cast<int>(pad < INT_MAX ? pad : INT_MAX));
  // The heap grows now, by the pad, so that the growth can be advised
  // before anything lives in it: blocks are taken until the break moves
  // (the heap's free top holds at most a few), then given back to the top,
  // which keeps the pad.
  const std::uintptr_t before = programBreak();
  std::array<void*, 8> taken{};
  for (void*& p : taken) {
    if (programBreak() != before) break;
    p = std::malloc(kNudge);
    if (p == nullptr) break;
  }
  const std::uintptr_t after = programBreak();
  const std::uintptr_t from = (before + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t to = after & ~(kHugePage - 1);
  if (to > from) {
    (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  for (void* p : taken) std::free(p);
}

}  // namespace brevane::proc
