/*
 * Computes chart geometry without any painting or state: round axis values, label anchors, and the
 * mapping between data and pixels, with degenerate ranges answered before any division.
 */
#include "app/ui/forecast/forecast_plot.h"

#include <cmath>

namespace brevane::ui {

std::vector<double> AutomaticValues(const kit::ForecastChart::Range& range) {
  const double span = range.upper - range.lower;
  if (!std::isfinite(span) || !(span > 0)) return {};
  const double rough = span / 5;
  // For the range 0 to 7, rough is 1.4 and power 1, so 2 is the first multiple that reaches it and
  // the values are 0, 2, 4 and 6.
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = 10 * power;
  for (double m : {1.0, 2.0, 5.0}) {
    if (m * power >= rough) {
      step = m * power;
      break;
    }
  }
  std::vector<double> values;
  const double first = std::ceil(range.lower / step);
  // At most a dozen, whatever rounding does at the range's ends.
  for (int k = 0; k < 12; ++k) {
    // Multiplying afresh avoids adding up rounding errors, and the small tolerance keeps a value
    // that lands on the upper end.
    const double v = (first + k) * step;
    if (v > range.upper + step * 1e-9) break;
    values.push_back(v);
  }
  return values;
}

TickAnchor AnchorOf(std::size_t i, std::size_t n, bool isNow, double x) {
  if (i + 1 == n || isNow) return TickAnchor::trailing;
  if (i > 0) return TickAnchor::centre;
  return x < 0.08 ? TickAnchor::leading : TickAnchor::centre;
}

double ForecastPlot::py(double bytes) const {
  const double span = domain.upper - domain.lower;
  if (!(span > 0) || !std::isfinite(span)) return plot.center().y();
  return plot.bottom() - (bytes - domain.lower) / span * plot.height();
}

std::optional<double> ForecastPlot::xAt(double pointerX) const {
  if (!(plot.width() > 0)) return std::nullopt;
  const double x = (pointerX - plot.left()) / plot.width();
  if (x < 0 || x > 1) return std::nullopt;
  return x;
}

}  // namespace brevane::ui
