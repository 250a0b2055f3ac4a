/*
 * Turns byte counts and ages into short strings. The signed forms build on each other: deltaH puts
 * a relation sign before plusH, and plusH puts a sign before Human, so a change in cli::human
 * shows in all three. HumanDecimal and briefAge use nothing else from here.
 */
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
    // The test uses the rounded value, so 999999 (999.999, rounded to 1000) is divided once more
    // and prints "1 MB". The last unit ends the loop whatever the value.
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
  // 172700 seconds are 47.97 hours, which round to 48.0 and so print as "2.0 days".
  if (rounded < 48) return fmt::format("{:.1f} h", rounded);
  return fmt::format("{:.1f} days", hours / 24);
}

std::string plusH(std::int64_t bytes) {
  if (bytes >= 0)
    return fmt::format("+{}", Human(static_cast<std::uint64_t>(bytes)));
  // Negate in unsigned arithmetic so INT64_MIN has a magnitude too.
  auto magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(bytes);
  return fmt::format("\u2212{}", Human(magnitude));
}

std::string deltaH(std::int64_t bytes, bool approximate,
                   std::string_view kind) {
  // Zero is caught here because plusH would give it a plus sign.
  if (kind == "moved_out" && bytes == 0) return "\u2248 0 B";
  if (kind == "deleted" || kind == "moved_out")
    return fmt::format("\u2248 {}", plusH(bytes));
  if (approximate && bytes > 0) return fmt::format("\u2265 {}", plusH(bytes));
  return plusH(bytes);
}

}  // namespace brevane::report
