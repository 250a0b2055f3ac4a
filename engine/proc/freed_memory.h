// The allocator's handling of freed memory, for a process that builds and
// frees large blocks over and over (a server's replies, the app's
// displayed trees). Left to its defaults the allocator maps a large block
// afresh and unmaps it when freed, and hands freed memory at the heap's
// top back to the system past a limit derived from the largest block freed
// so far: every such block then paid a page fault for each page it
// touched, as many times as it was built. Kept in the heap, the pages of
// one serve the next.
#pragma once

#include <cstddef>

namespace brevane::proc {

// Blocks below largest_block come from the heap and go back to it when
// freed; free memory at the heap's top beyond keep goes back to the
// system. Both are set: setting one alone fixes the other at its default.
// A setting the allocator refuses leaves its default (slower, not wrong).
void KeepFreedMemory(std::size_t largest_block, std::size_t keep);

}  // namespace brevane::proc
