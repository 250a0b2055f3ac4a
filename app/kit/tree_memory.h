// The allocator settings of the app. Every transform of a displayed tree
// builds a new tree of tens of thousands of nodes (megabytes in blocks of
// several sizes) and frees the one it replaces. Left to its defaults the
// allocator hands freed memory at the heap's top back to the system once
// it passes a limit that it derives from the largest block freed so far,
// so whether a transform touched every page afresh, paying a fault for
// each, depended on the sizes of earlier trees: the same refine took
// twice as long after one history as after another. Kept in the heap,
// the pages of one tree serve the next.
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
