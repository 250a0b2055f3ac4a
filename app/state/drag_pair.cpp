#include "app/state/drag_pair.h"

#include <algorithm>
#include <cmath>

namespace brevane::model {

namespace {
// The drag fraction's smallest divisor: two stops drawn on one spot.
constexpr double kDragMinGap = 1e-9;
}  // namespace

std::optional<DragPair> DragPairAt(double p,
                                   const std::vector<double>& positions,
                                   const std::vector<int>& candidates) {
  if (candidates.empty()) return std::nullopt;
  for (const int c : candidates) {
    if (c < 0 || static_cast<std::size_t>(c) >= positions.size() ||
        !std::isfinite(positions[static_cast<std::size_t>(c)])) {
      return std::nullopt;
    }
  }
  const auto at = [&positions](int c) {
    return positions[static_cast<std::size_t>(c)];
  };
  const double lo = at(candidates.front());
  const double hi = std::max(lo, at(candidates.back()));
  // max/min rather than clamp: a pointer that is not a number lands on
  // the first candidate instead of reaching undefined behaviour.
  const double x = std::max(lo, std::min(p, hi));

  int later = candidates.back();
  for (const int c : candidates) {
    if (at(c) >= x) {
      later = c;
      break;
    }
  }
  int earlier = later;
  for (const int c : candidates) {
    if (at(c) < x) earlier = c;
  }
  if (earlier > later) earlier = later;
  DragPair out{earlier, later, 1};
  if (earlier != later) {
    const double gap = std::max(at(later) - at(earlier), kDragMinGap);
    out.fraction = std::clamp((x - at(earlier)) / gap, 0.0, 1.0);
  }
  return out;
}

}  // namespace brevane::model
