// Two small pieces of chart geometry: the step of the size ruler and the
// semicircle gauge of used space.
#pragma once

#include <optional>

#include "app/chart/patch.h"

namespace brevane::kit::Instrument {

// A ruler step of 1, 2 or 5 times a power of ten, about one tick per 110
// points and at least two intervals. A span that is 0, negative or not
// finite steps by 1: a step of 0 or NaN would never end a ruler.
double tickStep(double span, double width);

struct Gauge {
  double frac = 0;
  double reserveFrac = 1;
  double cx = 0, cy = 0, r = 0;

  // 0 at 9 o'clock, 0.5 at 12, 1 at 3 (the upper half on a y-down surface).
  static double angle(double f);
  Point point(double f, std::optional<double> radius = std::nullopt) const;
  Point needle() const { return point(frac, r - 6); }
};

// A capacity of 0 or less (the engine's value before it has samples) gives
// frac 0 and reserveFrac 1, no reserve mark, instead of NaN and -infinity.
Gauge gauge(double used, double capacity, double reserve, double cx, double cy,
            double r);

}  // namespace brevane::kit::Instrument
