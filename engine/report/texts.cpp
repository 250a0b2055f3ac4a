#include "report/texts.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <string_view>

#include "cli/sizes.h"

namespace brevane::report {

std::string Human(std::uint64_t bytes) { return cli::human(bytes); }

std::string HumanDecimal(std::uint64_t bytes) {
  if (bytes < 1000) return fmt::format("{} B", bytes);
  static constexpr std::array<std::string_view, 6> kUnits{"KB", "MB", "GB",
                                                          "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1000;
  std::size_t unit = 0;
  double rounded = 0;
  for (;;) {
    rounded = std::round(value * 10) / 10;
    if (rounded < 1000 || unit + 1 == kUnits.size()) break;
    value /= 1000;
    ++unit;
  }
  if (rounded == std::trunc(rounded)) {
    return fmt::format("{} {}", static_cast<std::uint64_t>(rounded),
                       kUnits[unit]);
  }
  return fmt::format("{:.1f} {}", rounded, kUnits[unit]);
}

std::string briefAge(std::int64_t seconds) {
  if (seconds < 3600) return fmt::format("{} min", seconds / 60);
  const double hours = static_cast<double>(seconds) / 3600;
  const double rounded = std::round(hours * 10) / 10;
  if (rounded < 48) return fmt::format("{:.1f} h", rounded);
  return fmt::format("{:.1f} days", hours / 24);
}

}  // namespace brevane::report
