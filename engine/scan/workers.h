// How many folders a scan lists at once by default.
#pragma once

#include <string_view>

namespace brevane::scan {

// The most workers a walk runs. Each worker holds two threads (itself and
// its lister) and a share of the stat pool; past a few hundred they only
// contend for the disk, and thousands of threads run into the process
// limit, whose failures would cost the walk its folders.
inline constexpr int kMaxWorkers = 256;

// The logical CPUs of the performance cores (on a hybrid machine, the
// kernel's cpu_core PMU lists them), else all logical CPUs this process
// may run on; clamped to 2..16.
int DefaultWorkers();

// The rule behind it: perfCPUs when above 0, else logicalCPUs; 2..16.
int DefaultWorkersFrom(int perfCPUs, int logicalCPUs);

// The number of CPUs in a kernel CPU list ("0-7,16-23\n"); 0 when the text
// is empty or malformed.
int CountCPUList(std::string_view list);

}  // namespace brevane::scan
