#include "eta/duration.h"

#include <fmt/format.h>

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
    return fmt::format("about {} hours",
                       static_cast<long long>(std::round(seconds / 3600)));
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
