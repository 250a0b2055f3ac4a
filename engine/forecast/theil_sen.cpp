#include "forecast/theil_sen.h"

#include <algorithm>
#include <cmath>

namespace brevane::forecast {

double medianInPlace(std::vector<double>& v) {
  if (v.empty()) return 0;
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid),
                   v.end());
  const double hi = v[mid];
  if (v.size() % 2 == 1) return hi;
  const double lo = *std::max_element(
      v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lo + hi) / 2;
}

double median(std::span<const double> values) {
  std::vector<double> v(values.begin(), values.end());
  return medianInPlace(v);
}

double theilSen(std::span<const point> points) {
  std::vector<double> slopes;
  const std::size_t n = points.size();
  slopes.reserve(n < 2 ? 0 : n * (n - 1) / 2);
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t k = j + 1; k < n; ++k) {
      const double dt = points[k].t - points[j].t;
      if (!(dt > 0)) continue;
      const double s = 3600 * (points[k].avail - points[j].avail) / dt;
      if (std::isfinite(s)) slopes.push_back(s);
    }
  }
  return medianInPlace(slopes);
}

}  // namespace brevane::forecast
