#include "app/format/rounding.h"

#include <cmath>

namespace brevane::kit {

std::int64_t RoundedWhole(double x) {
  if (std::isnan(x)) return 0;
  // 2^63 is exact as a double; every double below it converts safely.
  constexpr double kLimit = 9223372036854775808.0;
  const double r = std::round(x);
  if (r >= kLimit) return INT64_MAX;
  if (r < -kLimit) return INT64_MIN;
  return static_cast<std::int64_t>(r);
}

}  // namespace brevane::kit
