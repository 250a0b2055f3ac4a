// The wording of a time left, as the live progress line and the status
// documents show it: "less than a minute", "about 3 minutes", "about 1
// hour 10 minutes", "about 12 hours".
#pragma once

#include <string>

namespace brevane::eta {

// Minutes are rounded to the nearest whole minute, hours below ten to the
// nearest five minutes, longer times to the nearest hour. Any double gives
// a text: NaN and negative values read as less than a minute.
std::string Duration(double seconds);

}  // namespace brevane::eta
