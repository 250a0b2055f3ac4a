// The allocator settings of the app (see proc/freed_memory.h). Every
// transform of a displayed tree builds a new tree of tens of thousands of
// nodes and frees the one it replaces; left to the allocator's defaults,
// whether a transform faulted in every page of its new tree afresh
// depended on the sizes of earlier trees, and the same refine took twice
// as long after one history as after another.
#pragma once

#include <cstddef>

namespace brevane::kit {

// Blocks below this size come from the heap and go back to it when freed.
inline constexpr std::size_t kTreeHeapBlock = 32u << 20;
// Free memory at the heap's top beyond this size is handed back.
inline constexpr std::size_t kTreeHeapKeep = 128u << 20;

// Applies both to this process. Call once, before building trees.
void KeepTreeMemory();

}  // namespace brevane::kit
