/*
 * Words durations through the engine and counts through local rules. Counts are grouped digits
 * below 10,000, then thousands, then millions.
 */
#include "app/format/humanize.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

#include "app/format/rounding.h"
#include "eta/duration.h"

namespace brevane::kit::Humanize {
namespace {

// "%.1f" without a trailing ".0".
std::string OneDecimalText(double v) {
  std::string s = fmt::format("{:.1f}", v);
  if (s.ends_with(".0")) s.resize(s.size() - 2);
  return s;
}

std::string Grouped(std::int64_t n) {
  const std::string digits = fmt::format("{}", n);
  const std::size_t sign = digits[0] == '-' ? 1 : 0;
  std::string out = digits.substr(0, sign);
  for (std::size_t i = sign; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains; i > sign keeps one from leading "123"
    // or "-123".
    if (i > sign && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

// The engine's own wording, so the two never drift apart.
std::string duration(double x) { return eta::Duration(x); }

std::string count(double x) {
  // Negated so that NaN also comes here and reads "0".
  if (!(x >= 10000)) return Grouped(RoundedWhole(x));
  if (x < 1000000) {
    const double v = x / 1000;
    // Chosen before rounding: 99.96 becomes "100.0" and loses its ".0".
    if (v < 100) return OneDecimalText(v) + " K";
    return fmt::format("{} K", RoundedWhole(v));
  }
  return OneDecimalText(x / 1000000) + " M";
}

}  // namespace brevane::kit::Humanize
