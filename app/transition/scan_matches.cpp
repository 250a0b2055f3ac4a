#include "app/transition/scan_matches.h"

#include <algorithm>
#include <stdexcept>

namespace brevane::kit::ScanTransition {

Matches::Matches(const NodeTable& old, const NodeTable& current,
                 const std::vector<Number>& toOld, Number kNone)
    : old_(old), current_(current) {
  const auto count = static_cast<Number>(toOld.size());
  entries_.reserve(count);
  numbers_.reserve(count);
  for (Number n = 0; n < count; ++n) {
    // The old ids are read out of tree order: their nodes are fetched a
    // few pairs ahead.
    if (n + 8 < count && toOld[n + 8] != kNone) {
      __builtin_prefetch(&old_[toOld[n + 8]].id);
    }
    if (toOld[n] == kNone) continue;
    entries_.push_back({current_[n].id.view(), old_[toOld[n]].id.view()});
    numbers_.push_back(n);
  }
}

Matches::const_iterator Matches::find(std::string_view id) const {
  const std::optional<Number> n = current_.number(id);
  if (!n) return end();
  const auto at = std::ranges::lower_bound(numbers_, *n);
  if (at == numbers_.end() || *at != *n) return end();
  return begin() + (at - numbers_.begin());
}

std::string_view Matches::at(std::string_view id) const {
  const const_iterator it = find(id);
  if (it == end()) throw std::out_of_range("no match for this id");
  return it->second;
}

bool operator==(const Matches& x, const Matches& y) {
  if (x.size() != y.size()) return false;
  for (const auto& [id, was] : x) {
    const Matches::const_iterator other = y.find(id);
    if (other == y.end() || other->second != was) return false;
  }
  return true;
}

bool operator==(const Matches& x,
                const std::unordered_map<std::string, std::string>& y) {
  if (x.size() != y.size()) return false;
  for (const auto& [id, was] : y) {
    const Matches::const_iterator other = x.find(id);
    if (other == x.end() || other->second != was) return false;
  }
  return true;
}

}  // namespace brevane::kit::ScanTransition
