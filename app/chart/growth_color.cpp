#include "app/chart/growth_color.h"

#include <algorithm>
#include <cmath>

namespace brevane::kit::GrowthColor {

RGB color(std::optional<std::int64_t> delta, std::int64_t scale) {
  if (!delta) return unknown;
  // In doubles: the magnitude of the most negative delta fits no int64.
  const double magnitude = std::abs(static_cast<double>(*delta));
  if (magnitude < static_cast<double>(noise) || scale <= 0) return unchanged;
  const double k =
      0.25 +
      0.75 * std::min(std::sqrt(magnitude / static_cast<double>(scale)), 1.0);
  const RGB& to = *delta > 0 ? grow : shrink;
  // std::lerp ends exactly on the target colour at k = 1.
  return {std::lerp(unchanged.r, to.r, k), std::lerp(unchanged.g, to.g, k),
          std::lerp(unchanged.b, to.b, k)};
}

}  // namespace brevane::kit::GrowthColor
