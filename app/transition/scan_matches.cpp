/*
 * Pairs node numbers of the current tree with those of the old one in two parallel lists. The
 * constructor's ascending walk keeps numbers_ sorted, which find's binary search needs; at looks
 * ids up through find.
 */
#include "app/transition/scan_matches.h"

#include <algorithm>

#include "app/transition/id_table.h"

namespace brevane::kit::ScanTransition {

Matches::Matches(const NodeTable& old, const NodeTable& current,
                 const std::vector<Number>& toOld, Number kNone)
    : old_(old), current_(current) {
  const auto count = static_cast<Number>(toOld.size());
  numbers_.reserve(count);
  olds_.reserve(count);
  for (Number n = 0; n < count; ++n) {
    // With toOld {5, kNone, 2}, numbers_ becomes {0, 2} and olds_ {5, 2}.
    if (toOld[n] == kNone) continue;
    numbers_.push_back(n);
    olds_.push_back(toOld[n]);
  }
}

Matches::const_iterator Matches::find(std::string_view id) const {
  const std::optional<Number> n = current_.number(id);
  if (!n) return end();
  const auto at = std::ranges::lower_bound(numbers_, *n);
  // An unmatched node's search stops at the next higher number, or at the end.
  if (at == numbers_.end() || *at != *n) return end();
  return begin() + (at - numbers_.begin());
}

std::string_view Matches::at(std::string_view id) const {
  return valueAt(*this, id, "no match for this id");
}

bool operator==(const Matches& x, const Matches& y) {
  return holdsExactly(y, x);
}

bool operator==(const Matches& x,
                const std::unordered_map<std::string, std::string>& y) {
  return holdsExactly(x, y);
}

}  // namespace brevane::kit::ScanTransition
