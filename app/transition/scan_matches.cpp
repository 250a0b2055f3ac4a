#include "app/transition/scan_matches.h"

#include <algorithm>
#include <array>

#include "app/transition/id_table.h"

namespace brevane::kit::ScanTransition {

Matches::Matches(const NodeTable& old, const NodeTable& current,
                 const std::vector<Number>& toOld, Number kNone)
    : old_(old), current_(current) {
  const auto count = static_cast<Number>(toOld.size());
  entries_.reserve(count);
  numbers_.reserve(count);
  // The old ids are read out of tree order: their nodes are fetched a few
  // pairs ahead, and kept by pair so that each is found in its block once.
  constexpr Number kAhead = 8;
  std::array<const VNode*, kAhead> ahead{};
  auto fetch = [&](Number n) {
    if (toOld[n] == kNone) return;
    const VNode* was = &old_[toOld[n]];
    __builtin_prefetch(&was->id);
    ahead[n % kAhead] = was;
  };
  for (Number n = 0; n < std::min(count, kAhead); ++n) fetch(n);
  for (Number n = 0; n < count; ++n) {
    const VNode* was = ahead[n % kAhead];
    if (n + kAhead < count) fetch(n + kAhead);
    if (toOld[n] == kNone) continue;
    entries_.push_back({current_[n].id.view(), was->id.view()});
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
