// This process's own consumption, and the machine's load and cores.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace brevane::bridge {

struct Usage {
  std::chrono::nanoseconds CPU{0};   // user plus system time
  std::uint64_t DiskRead = 0;        // bytes read from storage
  std::uint64_t DiskWritten = 0;     // bytes sent to storage
  std::uint64_t LogicalWritten = 0;  // bytes handed to write calls
  bool DiskOK = false;               // the three disk counters were read
};

// Never fails: what cannot be read stays 0 (DiskOK false).
Usage SelfUsage();

// The peak resident set size of this process in bytes (getrusage reports
// KiB here), 0 when unknown.
std::uint64_t MaxResidentBytes();

// The one-minute load average, 0 when unknown.
double LoadAverage();

// The logical CPUs this process may run on (its affinity mask), at least 1.
int LogicalCPUs();

// The native call behind the disk counters: 0 or an error number.
int bv_self_diskio(std::uint64_t* read, std::uint64_t* written,
                   std::uint64_t* logical_written);

// Parses the text of /proc/<pid>/io: read_bytes, write_bytes and wchar.
// False when one of them is missing.
bool ParseProcIO(std::string_view text, std::uint64_t* read,
                 std::uint64_t* written, std::uint64_t* logical_written);

}  // namespace brevane::bridge
