// What the progress callback of a scan receives, at most every 200 ms.
#pragma once

#include <cstdint>
#include <string>

namespace brevane::scan {

struct Progress {
  std::int64_t Dirs = 0;     // folders so far
  std::int64_t Entries = 0;  // entries so far
  std::uint64_t Bytes = 0;   // allocated bytes of the root's subtree so far
  int Shared = 0;            // shared objects so far; 0 once resolved
  std::string Path;          // a copy of the folder just listed (raw bytes)
};

}  // namespace brevane::scan
