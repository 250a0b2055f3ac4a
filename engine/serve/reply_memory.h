// The allocator settings of a long-running server (see
// proc/freed_memory.h). A tree reply that fills the node budget is a few
// megabytes of text, built and copied a few times per request: with the
// allocator's defaults most of a large reply's time went to page faults
// and the copies they slow down.
#pragma once

namespace brevane::serve {

// Sets this process's allocator so. Call once, before serving.
void KeepReplyMemory();

}  // namespace brevane::serve
