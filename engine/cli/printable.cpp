/*
 * Answers for ASCII directly and looks up other code points by binary search in the sorted range
 * table.
 */
#include "cli/printable.h"

#include <algorithm>
#include <span>

namespace brevane::cli {

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  std::span<const PrintableRange> table(kPrintableRanges, kPrintableRangeCount);
  // Finds the first range that starts after r; only the range before it can hold r.
  auto it = std::ranges::upper_bound(table, r, {}, &PrintableRange::first);
  if (it == table.begin()) return false;
  return r <= std::prev(it)->last;
}

}  // namespace brevane::cli
