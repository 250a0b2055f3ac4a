#include "app/format/whole_bytes.h"

#include <cmath>
#include <limits>

namespace brevane::kit {

std::uint64_t wholeBytes(double bytes) {
  if (std::isnan(bytes) || bytes <= 0) return 0;
  // 2^64 is exactly representable; the largest uint64 is not.
  constexpr double kBeyond = 18446744073709551616.0;
  if (bytes >= kBeyond) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

}  // namespace brevane::kit
