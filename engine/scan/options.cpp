/*
 * Puts defaults in place of unset or out-of-range options, swaps the process's heap settings with
 * a way back, and picks the folder for spill files.
 */
#include "scan/options.h"

#include <cstdlib>

#include "scan/heap.h"

namespace brevane::scan {

void Options::defaults() {
  if (MemLimit <= 0) MemLimit = kDefaultMemLimit;
  if (GCPercent <= 0) GCPercent = kDefaultGCPercent;
  if (LargeFileFloor == 0) LargeFileFloor = kDefaultLargeFileFloor;
  if (LargeDivisor == 0) LargeDivisor = kDefaultLargeDivisor;
  // 100 is a valid share and stays; 0 and 101 both become 90.
  if (FileCoveragePct == 0 || FileCoveragePct > 100) {
    FileCoveragePct = kDefaultFileCoveragePct;
  }
  if (CandidateSpillCap <= 0) CandidateSpillCap = kDefaultCandidateSpillCap;
  if (DirTimeout <= Duration::zero()) DirTimeout = kDefaultDirTimeout;
  if (StallTimeout <= Duration::zero()) StallTimeout = kDefaultStallTimeout;
  if (MaxAbandoned <= 0) MaxAbandoned = kDefaultMaxAbandoned;
  if (stallGrace <= Duration::zero()) stallGrace = kDefaultStallGrace;
}

std::function<void()> Options::memorySettings() const {
  HeapSettings previous = SetHeapSettings({MemLimit, GCPercent});
  // Holds its own copy of the earlier settings, so it still works after the Options object is
  // gone.
  return [previous] { SetHeapSettings(previous); };
}

std::string DefaultSpillDir() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') return "/tmp";
  return dir;
}

}  // namespace brevane::scan
