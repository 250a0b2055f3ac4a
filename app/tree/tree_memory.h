// The allocator settings of the app (see proc/freed_memory.h). Every
// transform of a displayed tree builds a new tree of tens of thousands of
// nodes and frees the one it replaces; left to the allocator's defaults,
// whether a transform faulted in every page of its new tree afresh
// depended on the sizes of earlier trees, and the same refine took twice
// as long after one history as after another.
#pragma once

namespace brevane::kit {

// Sets this process's allocator so. Call once, before building trees.
void KeepTreeMemory();

}  // namespace brevane::kit
