/*
 * Greedy choice over pointers sorted by descending Exclusive, in two passes: the first admits wins
 * that are Checked and Safe, the second those not Checked, so a smaller passed win goes ahead of a
 * larger unchecked one.
 */
#include "report/wins.h"

#include <algorithm>

#include "report/roots.h"

namespace brevane::report {

std::vector<Win> PickWins(std::span<const Win> wins, int n) {
  std::vector<Win> picked;
  if (n <= 0) return picked;
  std::vector<const Win*> sorted;
  sorted.reserve(wins.size());
  for (const Win& w : wins) sorted.push_back(&w);
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const Win* a, const Win* b) { return a->Exclusive > b->Exclusive; });
  for (int pass = 1; pass <= 2; ++pass) {
    for (const Win* w : sorted) {
      if (picked.size() >= static_cast<std::size_t>(n)) return picked;
      const bool admitted = pass == 1 ? w->Checked && w->Safe : !w->Checked;
      if (w->Exclusive == 0 || !admitted) continue;
      // Tested in both directions, because a picked path may contain the candidate or lie inside
      // it.
      const bool overlaps =
          std::any_of(picked.begin(), picked.end(), [&](const Win& p) {
            return Within(w->Path, p.Path) || Within(p.Path, w->Path);
          });
      if (!overlaps) picked.push_back(*w);
    }
  }
  return picked;
}

}  // namespace brevane::report
