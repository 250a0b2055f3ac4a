/*
 * Rounds first and formats second, so that ties such as 0.125 go away from zero instead of
 * following the formatter's rule.
 */
#include "app/chart/svg_number.h"

#include <fmt/format.h>

#include <cmath>

namespace brevane::kit {

std::string svgNumber(double v) {
  const double rounded = std::round(v * 100) / 100;
  // Both decimals are always written, so stripping zeros stops at the point: 100.00 becomes 100,
  // not 1.
  std::string text = fmt::format("{:.2f}", rounded);
  while (text.ends_with('0')) text.pop_back();
  if (text.ends_with('.')) text.pop_back();
  if (text == "-0") text = "0";
  return text;
}

}  // namespace brevane::kit
