// When a process started, as the kernel's process table reports it. Lock
// holder records carry this time, so a reader can tell the process that
// wrote a record from a later process that reused its id.
#pragma once

#include <chrono>
#include <string_view>

#include "errors/error.h"

namespace brevane::proc {

// Microseconds since the Unix epoch: what holder records store.
using Micros = std::chrono::sys_time<std::chrono::microseconds>;

// The start time of a process: its start in clock ticks after boot (field
// 22 of /proc/<pid>/stat) plus the boot time ("btime" of /proc/stat). The
// kernel counts in ticks (usually 10 ms) and the boot time in whole
// seconds, so two readings agree but the value is only that precise.
Result<Micros> StartTime(int pid);

// The parsing behind StartTime, on the texts of /proc/<pid>/stat and
// /proc/stat.
Result<std::uint64_t> StartTicks(std::string_view pid_stat);
Result<std::int64_t> BootTime(std::string_view proc_stat);

}  // namespace brevane::proc
