// The allocator settings of a long-running server (see
// proc/freed_memory.h). A tree reply that fills the node budget is a few
// megabytes of text, built and copied a few times per request: with the
// allocator's defaults most of a large reply's time went to page faults
// and the copies they slow down.
#pragma once

#include <cstddef>

namespace brevane::serve {

// Blocks below this size come from the heap and go back to it when freed.
inline constexpr std::size_t kReplyHeapBlock = 64u << 20;
// Free memory at the heap's top beyond this size is handed back.
inline constexpr std::size_t kReplyHeapKeep = 128u << 20;

// Applies both to this process. Call once, before serving.
void KeepReplyMemory();

}  // namespace brevane::serve
