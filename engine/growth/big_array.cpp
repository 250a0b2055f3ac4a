#include "growth/big_array.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace brevane::growth::big_array {

namespace {
constexpr std::size_t kHuge = std::size_t{2} << 20;
}  // namespace

void* Alloc(std::size_t bytes, std::size_t* mapped) {
  *mapped = 0;
  if (bytes < kHuge) {
    void* p = std::calloc(1, bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  if (bytes > SIZE_MAX - 2 * kHuge) throw std::bad_alloc();
  const std::size_t len = (bytes + kHuge - 1) & ~(kHuge - 1);
  // Over-map by one huge page, then trim to a 2 MiB aligned range: only
  // aligned ranges can be backed by huge pages.
  void* raw = mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHuge - 1) & ~(kHuge - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::size_t tail = (start + len + kHuge) - (aligned + len);
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + len), tail);
  // Advice only: without transparent huge pages this fails and the range
  // stays ordinary memory.
  madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
  *mapped = len;
  return reinterpret_cast<void*>(aligned);
}

void Free(void* p, std::size_t mapped) {
  if (mapped == 0) {
    std::free(p);
  } else {
    munmap(p, mapped);
  }
}

}  // namespace brevane::growth::big_array
