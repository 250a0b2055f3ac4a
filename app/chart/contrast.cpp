/*
 * Measures contrast on colours with channels from 0 to 1, weighting the linearised channels into a
 * luminance.
 */
#include "app/chart/contrast.h"

#include <algorithm>
#include <cmath>

namespace brevane::kit::Contrast {
namespace {

double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92
                            : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double luminance(const RGB& colour) {
  return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) +
         0.0722 * linear(colour.b);
}

double ratio(const RGB& a, const RGB& b) {
  const double la = luminance(a), lb = luminance(b);
  // White on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The blend works on the encoded channels, without linearising them first.
RGB over(const RGB& top, double opacity, const RGB& under) {
  const auto mix = [opacity](double t, double u) {
    return t * opacity + u * (1 - opacity);
  };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b)};
}

}  // namespace brevane::kit::Contrast
