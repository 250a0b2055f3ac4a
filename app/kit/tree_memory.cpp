#include "kit/tree_memory.h"

#include <malloc.h>

namespace brevane::kit {

void KeepTreeMemory() {
  // Either setting failing leaves the allocator's defaults: slower, not
  // wrong. Both are set: setting one alone fixes the other at its default.
  (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kTreeHeapBlock));
  (void)::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTreeHeapKeep));
}

}  // namespace brevane::kit
