// Unmapping an index file's mapping. In a process whose threads ran on
// many cores, each munmap interrupts every one of those cores to flush its
// address cache and waits for them all: on a loaded or virtual machine a
// millisecond or more per file. A short-lived command that opens several
// indexes after a multi-threaded walk can leave its mappings to the
// process's exit instead, where the whole address space goes at once.
#pragma once

#include <cstddef>

namespace brevane::bvx {

// From now on, mappings closed in this process stay mapped until it
// exits. For commands that end soon after their work; never for a server
// that opens indexes for as long as it runs.
void KeepMappingsUntilExit() noexcept;

// Unmaps [p, p + n), or leaves it for the exit after KeepMappingsUntilExit.
// munmap's result: 0, or -1 with errno set.
int UnmapFile(const void* p, std::size_t n) noexcept;

}  // namespace brevane::bvx
