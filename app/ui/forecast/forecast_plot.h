// The forecast chart's geometry, apart from painting: the plot rectangle
// inside the chart, x on 0 … 1 (the time axis's positions) and bytes on
// the vertical range mapped into it, the vertical axis's automatic values
// (1-2-5 steps, about five), where a time tick's label hangs from its
// line, and the pointer's position mapped back to x.
#pragma once

#include <QRectF>
#include <optional>
#include <vector>

#include "app/forecast/forecast_chart.h"

namespace brevane::ui {

// How a label hangs under its grid line.
enum class TickAnchor { leading, centre, trailing };

// About five round values (1, 2 or 5 times a power of ten apart) inside
// the range; none for an empty or non-finite one.
std::vector<double> AutomaticValues(const kit::ForecastChart::Range& range);

// The anchor of the i-th of n time labels: the last and "now" end at their
// lines, the first starts at its line when that is close to the leading
// edge (x below 0.08), the rest are centred.
TickAnchor AnchorOf(std::size_t i, std::size_t n, bool isNow, double x);

struct ForecastPlot {
  QRectF plot;
  kit::ForecastChart::Range domain;

  double px(double x) const { return plot.left() + x * plot.width(); }
  // A range of no height puts every value on the middle line.
  double py(double bytes) const;
  // The x of the pointer, when it lies over the plot's width.
  std::optional<double> xAt(double pointerX) const;
};

}  // namespace brevane::ui
