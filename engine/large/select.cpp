/*
 * Computes the size floor and the coverage target, then cuts a sorted row list at that target.
 * Both calculations round up and treat zero settings as defaults.
 */
#include "large/select.h"

#include <algorithm>

namespace brevane::large {

std::uint64_t threshold(std::uint64_t reference_bytes,
                        const Settings& settings) {
  Settings s = settings.withDefaults();
  // Rounds up without adding to the reference, which could overflow: 2,500 / 1,000 gives 2 + 1 =
  // 3.
  std::uint64_t share = reference_bytes / s.LargeDivisor +
                        (reference_bytes % s.LargeDivisor != 0 ? 1 : 0);
  return std::max({share, s.LargeFileFloor, std::uint64_t{1}});
}

std::uint64_t coverageTarget(std::uint64_t total, std::uint8_t pct) {
  std::uint64_t p = (pct == 0 || pct > 100) ? kDefaultFileCoveragePct : pct;
  // Splits total into hundreds and a rest: 250 at 90 percent gives 2 * 90 + (50 * 90 + 99) / 100 =
  // 180 + 45 = 225.
  return total / 100 * p + ((total % 100) * p + 99) / 100;
}

std::vector<Row> selected(std::vector<Row> rows, std::uint64_t total,
                          std::uint8_t pct) {
  std::sort(rows.begin(), rows.end(), stronger);
  std::uint64_t target = coverageTarget(total, pct);
  std::uint64_t sum = 0;
  std::size_t taken = 0;
  while (taken < rows.size() && sum < target) {
    // Saturate: a sum that would wrap has passed any target.
    std::uint64_t alloc = rows[taken].Alloc;
    sum = alloc > UINT64_MAX - sum ? UINT64_MAX : sum + alloc;
    ++taken;
  }
  rows.resize(taken);
  return rows;
}

}  // namespace brevane::large
