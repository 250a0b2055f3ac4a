#include "serve/reply_memory.h"

#include "proc/freed_memory.h"

namespace brevane::serve {

void KeepReplyMemory() {
  proc::KeepFreedMemory(kReplyHeapBlock, kReplyHeapKeep);
}

}  // namespace brevane::serve
