// How legible a text colour is on its ground: the contrast ratio of the
// web's accessibility guidelines, from 1 (the same colour) to 21 (black on
// white), and the colour a translucent text leaves on an opaque ground.
#pragma once

#include "app/chart/rgb.h"

namespace brevane::kit::Contrast {

// The relative luminance of an sRGB colour.
double luminance(const RGB& colour);
// (lighter + 0.05) / (darker + 0.05), in either order.
double ratio(const RGB& a, const RGB& b);
// top at opacity over an opaque under.
RGB over(const RGB& top, double opacity, const RGB& under);

// The least ratio body text needs.
inline constexpr double leastForText = 4.5;

}  // namespace brevane::kit::Contrast
