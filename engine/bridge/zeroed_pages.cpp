#include "bridge/zeroed_pages.h"

#include <sys/mman.h>

namespace brevane::bridge {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void PagesUnmapper::operator()(void* p) const {
  if (p != nullptr) ::munmap(p, bytes);
}

ZeroedPages MapZeroedPages(std::size_t bytes) {
  if (bytes == 0) return ZeroedPages(nullptr, PagesUnmapper{});
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return ZeroedPages(nullptr, PagesUnmapper{});
  // Both are hints: without them the pages fault in one by one as before.
  if (bytes >= kHugePage) (void)::madvise(p, bytes, MADV_HUGEPAGE);
  (void)::madvise(p, bytes, MADV_POPULATE_WRITE);
  return ZeroedPages(p, PagesUnmapper{bytes});
}

}  // namespace brevane::bridge
