#include "app/tree/tree_memory.h"

#include <cstddef>

#include "proc/freed_memory.h"

namespace brevane::kit {
namespace {

// Blocks below this size come from the heap and go back to it when freed.
constexpr std::size_t kTreeHeapBlock = 32u << 20;
// Free memory at the heap's top beyond this size is handed back.
constexpr std::size_t kTreeHeapKeep = 128u << 20;

}  // namespace

void KeepTreeMemory() { proc::KeepFreedMemory(kTreeHeapBlock, kTreeHeapKeep); }

}  // namespace brevane::kit
