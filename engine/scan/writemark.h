// Per-phase write and memory figures on standard error, for finding which
// phase of a scan writes or holds what. Silent unless BREVANE_DEBUG_WRITES
// is set to a non-empty value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace brevane::scan {

// One line for the phase ("walk", "resolve", "bvx-rows", ...). The first
// call with the variable set starts, once per process, a sampler that
// every 50 ms raises the heap peak that each line reports and resets.
void MarkWrites(std::string_view phase);

// MarkWrites writing to out.
void MarkWritesTo(std::FILE* out, std::string_view phase);

// Whether the peak sampler has been started.
bool WriteSamplerStarted();

// "brevane: writes %-14s logical %d physical %d heap live %d MB peak %d MB
// maxrss %d MB\n", the three memory figures given in bytes.
std::string FormatWrites(std::string_view phase, std::uint64_t logical,
                         std::uint64_t physical, std::uint64_t live,
                         std::uint64_t peak, std::uint64_t maxrss);

}  // namespace brevane::scan
