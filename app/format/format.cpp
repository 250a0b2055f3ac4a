/*
 * Writes byte counts, signed changes and shared amounts as short texts. Both unsigned styles go
 * through one scaling loop and differ only in the rounding function they hand it. The signed and
 * shared texts work out an unsigned magnitude first and then reuse the plain size text.
 */
#include "app/format/format.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <string_view>

namespace brevane::kit::Format {
namespace {

constexpr std::array<std::string_view, 6> kUnits{"KB", "MB", "GB",
                                                 "TB", "PB", "EB"};

// std::round rounds halves away from zero, as the texts want.
double OneDecimal(double x) { return std::round(x * 10) / 10; }

template <class Round>
std::string Scaled(std::uint64_t bytes, Round round) {
  if (bytes < 1000) return fmt::format("{} B", bytes);
  double x = static_cast<double>(bytes) / 1000;
  std::size_t unit = 0;
  double v = round(x);
  // Each pass rounds the unrounded x again, so errors do not add up: 999,950 gives 999.95, rounds
  // to 1000, then 0.99995 rounds to 1 MB.
  while (v >= 1000 && unit + 1 < kUnits.size()) {
    x /= 1000;
    ++unit;
    v = round(x);
  }
  if (v != std::floor(v)) return fmt::format("{:.1f} {}", v, kUnits[unit]);
  return fmt::format("{:.0f} {}", v, kUnits[unit]);
}

}  // namespace

std::string size(std::uint64_t bytes) { return Scaled(bytes, OneDecimal); }

std::string compact(std::uint64_t bytes) {
  return Scaled(bytes, [](double x) {
    const double v = OneDecimal(x);
    // Rounds x, not v: 123.46 gives 123, while its one-decimal form 123.5 would give 124.
    return v >= 100 ? std::round(x) : v;
  });
}

std::string signedSize(std::int64_t delta, bool atLeast) {
  if (delta == 0) return "0 B";
  // The magnitude of the most negative value does not fit int64.
  const std::uint64_t magnitude = delta > 0
                                      ? static_cast<std::uint64_t>(delta)
                                      : 0 - static_cast<std::uint64_t>(delta);
  if (delta < 0) return "\u2212" + size(magnitude);
  return (atLeast ? "\u2265 +" : "+") + size(magnitude);
}

std::optional<std::string> shared(std::uint64_t naive,
                                  std::uint64_t attributed) {
  // Must come before the subtraction, which would wrap in unsigned arithmetic.
  if (attributed >= naive) return std::nullopt;
  return "(+" + size(naive - attributed) + " shared)";
}

}  // namespace brevane::kit::Format
