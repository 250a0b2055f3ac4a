/*
 * Passes the header's 32 MiB and 128 MiB limits to the allocator.
 */
#include "kit/tree_memory.h"

#include "proc/freed_memory.h"

namespace brevane::kit {

void KeepTreeMemory() { proc::KeepFreedMemory(kTreeHeapBlock, kTreeHeapKeep); }

}  // namespace brevane::kit
