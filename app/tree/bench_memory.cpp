// Linked into every benchmark program of the app: each measures under the
// allocator settings the app's main sets before anything else. Left at the
// allocator's defaults, a frame that frees a few megabytes of outlines
// handed them back to the system and faulted them in again on the next
// frame, and the page faults, not the work, set the measured time.
#include "app/tree/tree_memory.h"

namespace {

[[maybe_unused]] const bool kTreeMemoryKept =
    (brevane::kit::KeepTreeMemory(), true);

}  // namespace
