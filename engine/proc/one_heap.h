// The allocator set for a process whose threads are many but brief: an
// incremental rescan starts a dozen (the bounded lookups, the base's check,
// the listers of the few changed folders, the growth summary) and each
// allocates a little. Left to its defaults the allocator gives every such
// thread a heap of its own, mapped afresh, and every page the process
// touches first costs a page fault: on a virtual machine about ten
// microseconds each, hundreds of them a rescan.
#pragma once

#include <cstddef>

namespace brevane::proc {

// Every thread allocates from the one main heap, and the heap grows at
// least `pad` bytes at a time, kept when freed, with the first such
// growth backed by huge pages where the system offers them (one fault for
// each 2 MiB instead of one for each 4 KiB). Call before the process
// starts its threads; a later call only sets the same again. Hints all:
// an allocator or a kernel that refuses one leaves its default behaviour
// (slower, never wrong).
void ShareOneHeap(std::size_t pad);

}  // namespace brevane::proc
