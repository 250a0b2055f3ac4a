// Diagnostics of the scan command: names of disk I/O policies, the thread
// dump of a walk that would not stop, and the heap profile that
// BREVANE_MEMPROFILE asks for.
#pragma once

#include <cstdio>
#include <string>

namespace brevane::scanrun {

// 0 "default", 1 "important", 3 "throttle", 4 "utility", 5 "standard",
// anything else "".
std::string ioPolicyName(int policy);

// Every thread of the process with its name, state and kernel wait point,
// then the calling thread's stack.
void dumpThreads(std::FILE* out);

// When BREVANE_MEMPROFILE names a file, writes the process's heap figures
// there (created or truncated); errors are ignored.
void writeMemProfile();

}  // namespace brevane::scanrun
