/*
 * Words durations and counts roughly, in coarser steps as they grow: each function picks a tier by
 * size and rounds within it.
 */
#include "kit/humanize.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

#include "kit/rounding.h"

namespace brevane::kit::Humanize {
namespace {

// "%.1f" without a trailing ".0".
std::string OneDecimal(double v) {
  std::string s = fmt::format("{:.1f}", v);
  if (s.ends_with(".0")) s.resize(s.size() - 2);
  return s;
}

std::string Grouped(std::int64_t n) {
  std::string digits = fmt::format("{}", n);
  const std::size_t start = digits[0] == '-' ? 1 : 0;
  // Working from the right keeps the positions still to come valid, and `start` keeps a comma from
  // following the minus sign: -123456 becomes -123,456.
  for (std::size_t i = digits.size(); i > start + 3; i -= 3) {
    digits.insert(i - 3, ",");
  }
  return digits;
}

std::string_view Plural(std::int64_t n, std::string_view one,
                        std::string_view many) {
  return n == 1 ? one : many;
}

}  // namespace

std::string duration(double x) {
  // NaN falls here too.
  if (!(x >= 60)) return "less than a minute";
  const std::int64_t m = RoundedWhole(x / 60);
  if (m <= 59) {
    return fmt::format("about {} {}", m, Plural(m, "minute", "minutes"));
  }
  if (x >= 36000) return fmt::format("about {} hours", RoundedWhole(x / 3600));
  // Below ten hours: whole hours and the rest in fives of minutes.
  auto h = static_cast<std::int64_t>(x / 3600);
  std::int64_t q = RoundedWhole((x / 60 - 60 * static_cast<double>(h)) / 5) * 5;
  // Rounding can fill the hour: 3580 s is 59.67 minutes, which rounds to 60 and gets past the
  // minutes tier with h = 0. q is then 60 and carries over, giving "about 1 hour".
  if (q == 60) {
    ++h;
    q = 0;
  }
  const std::string hours = fmt::format("{} {}", h, Plural(h, "hour", "hours"));
  if (q == 0) return "about " + hours;
  return fmt::format("about {} {} minutes", hours, q);
}

std::string count(double x) {
  if (!(x >= 10000)) return Grouped(RoundedWhole(x));
  if (x < 1000000) {
    const double v = x / 1000;
    // 12,340 gives "12.3 K" and 250,000 gives "250 K".
    if (v < 100) return OneDecimal(v) + " K";
    return fmt::format("{} K", RoundedWhole(v));
  }
  return OneDecimal(x / 1000000) + " M";
}

}  // namespace brevane::kit::Humanize
