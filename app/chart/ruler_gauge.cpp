/*
 * Computes a round step for the size ruler and the fractions and points of the used-space
 * semicircle. The functions depend only on their arguments.
 */
#include "app/chart/ruler_gauge.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brevane::kit::Instrument {

double tickStep(double span, double width) {
  if (!std::isfinite(span) || span <= 0) return 1;
  const double intervals =
      std::isfinite(width) ? std::max(std::round(width / 110), 2.0) : 2.0;
  // The smallest step allowed; the result is rounded up from it. Span 1500 at width 200 gives 2
  // intervals and 750, which 1, 2 and 5 times 100 all miss, so the step is 1000.
  const double a = span / intervals;
  const double p = std::pow(10, std::floor(std::log10(a)));
  for (double k : {1.0, 2.0, 5.0}) {
    if (k * p >= a) return k * p;
  }
  return 10 * p;
}

double Gauge::angle(double f) {
  return std::numbers::pi + std::numbers::pi * f;
}

Point Gauge::point(double f, std::optional<double> radius) const {
  const double at = angle(f);
  const double rr = radius.value_or(r);
  return {cx + rr * std::cos(at), cy + rr * std::sin(at)};
}

Gauge gauge(double used, double capacity, double reserve, double cx, double cy,
            double r) {
  Gauge g{0, 1, cx, cy, r};
  // Written as a negation so that a NaN capacity also returns the defaults.
  if (!(capacity > 0)) return g;
  g.frac = std::min(used / capacity, 1.0);
  if (g.frac < 0) g.frac = 0;
  g.reserveFrac = 1 - reserve / capacity;
  return g;
}

}  // namespace brevane::kit::Instrument
