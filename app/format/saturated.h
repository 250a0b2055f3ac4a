// Whole numbers from doubles that may come from a file: the forecast series
// of a fixture is read as doubles, and a NaN or a value beyond 64 bits must
// give a number rather than an undefined conversion. Sizes go through
// wholeBytes (app/format/whole_bytes.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace brevane::kit {

// x truncated toward zero, held to the int64 range; NaN gives 0.
inline std::int64_t SaturatedInt64(double x) {
  if (std::isnan(x)) return 0;
  // 2^63 is exact in a double; anything at or beyond it clamps.
  constexpr double kLimit = 9223372036854775808.0;
  if (x >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (x <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

}  // namespace brevane::kit
