#include "serve/reply_memory.h"

#include <cstddef>

#include "proc/freed_memory.h"

namespace brevane::serve {
namespace {

// Blocks below this size come from the heap and go back to it when freed.
constexpr std::size_t kReplyHeapBlock = 64u << 20;
// Free memory at the heap's top beyond this size is handed back.
constexpr std::size_t kReplyHeapKeep = 128u << 20;

}  // namespace

void KeepReplyMemory() {
  proc::KeepFreedMemory(kReplyHeapBlock, kReplyHeapKeep);
}

}  // namespace brevane::serve
