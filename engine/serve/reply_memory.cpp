#include "serve/reply_memory.h"

#include <malloc.h>

namespace brevane::serve {

void KeepReplyMemory() {
  // Either setting failing leaves the allocator's defaults: slower, not
  // wrong.
  (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kReplyHeapBlock));
  (void)::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kReplyHeapKeep));
}

}  // namespace brevane::serve
