#include "eta/duration.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace brevane::eta {

std::string Duration(double seconds) {
  if (!(seconds >= 60)) return "less than a minute";  // NaN reads as short
  const double minutes = std::round(seconds / 60);
  if (minutes < 60) {
    return fmt::format("about {} {}", static_cast<long long>(minutes),
                       minutes == 1 ? "minute" : "minutes");
  }
  if (seconds >= 36000) {
    // Printed from the double, capped below 2^63: an estimate of any size
    // (even infinity) gives a text, never an out-of-range conversion.
    constexpr double kMaxHours = 9223372036854774784.0;
    return fmt::format("about {:.0f} hours",
                       std::min(std::round(seconds / 3600), kMaxHours));
  }
  long long hours = static_cast<long long>(seconds / 3600);
  long long fives = static_cast<long long>(
      std::round((seconds - static_cast<double>(hours) * 3600) / 60 / 5));
  if (fives == 12) {
    ++hours;
    fives = 0;
  }
  const std::string hour_text =
      fmt::format("{} {}", hours, hours == 1 ? "hour" : "hours");
  if (fives == 0) return "about " + hour_text;
  return fmt::format("about {} {} minutes", hour_text, 5 * fives);
}

}  // namespace brevane::eta
