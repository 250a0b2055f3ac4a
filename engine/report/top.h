// The top split: the largest entries of the indexed roots that never
// overlap. Starting from the roots, the largest entry is replaced by its
// parts (its child directories, its own files and the rest) while one
// child dominates it, it towers over everything else, or the list is still
// shorter than asked. Reads saved indexes only and keeps no state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bvx/types.h"
#include "errors/error.h"
#include "report/roots.h"

namespace brevane::report {

// Which of the three sizes ranks the entries.
enum class Metric : int { kAttributed = 0, kNaive = 1, kExclusive = 2 };

// "attributed", "naive" or "exclusive".
std::string_view String(Metric m);

// Exact, case-sensitive names; anything else fails with
// unknown metric "X" (attributed, naive or exclusive).
Result<Metric> ParseMetric(std::string_view text);

struct TopEntry {
  std::string Path;  // bytes; a part ends in "/(files)" or "/(rest)"
  int Root = 0;      // position in the roots given to Top
  bvx::NodeID Node = 0;
  bool Synthetic = false;  // a "(files)" or "(rest)" part
  bool Rest = false;       // a "(rest)" part
  std::uint64_t Attributed = 0;
  std::uint64_t Naive = 0;
  std::uint64_t Exclusive = 0;
  std::uint64_t Files = 0;
  std::uint64_t Dirs = 0;
  std::uint64_t Flags = 0;
};

std::uint64_t MetricOf(const TopEntry& e, Metric by);

// At most n entries of at least min bytes, in the order they left the
// heap (largest first). The roots are the caller's open indexes and must
// not overlap; a root that lies in a folder another listed root read is
// skipped, since that root counts its space already. Index read errors end
// the call.
Result<std::vector<TopEntry>> Top(std::span<const Root> roots, Metric by, int n,
                                  std::uint64_t min);

}  // namespace brevane::report
