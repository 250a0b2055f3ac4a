// Numbers of SVG path data, the same text in every locale.
#pragma once

#include <string>

namespace brevane::kit {

// Two decimals at most, halves away from zero, no trailing zeros, never
// "-0": 12, 12.5, 3.14.
std::string svgNumber(double v);

}  // namespace brevane::kit
