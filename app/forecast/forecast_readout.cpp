/*
 * Finds the sample nearest a given time with its growth rate, and tells whether the samples span
 * at least half an hour.
 */
#include <cmath>

#include "app/forecast/forecast_chart.h"

namespace brevane::kit::ForecastChart {

std::optional<Readout> readout(const ForecastSeries& series, double at) {
  const auto& s = series.samples;
  if (s.empty()) return std::nullopt;
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (std::abs(s[i].t - at) < std::abs(s[nearest].t - at)) nearest = i;
  }
  const ForecastSeries::Sample& pick = s[nearest];
  double rate = 0;
  // Without an earlier sample to measure from, the rate stays 0; 600 to 700 bytes over 7200 s
  // gives 50 per hour.
  if (nearest > 0 && s[nearest - 1].t < pick.t) {
    const ForecastSeries::Sample& prev = s[nearest - 1];
    rate = (pick.used - prev.used) / ((pick.t - prev.t) / 3600);
  }
  return Readout{pick.t, pick.used, pick.free, rate};
}

bool enoughHistory(const ForecastSeries& series) {
  if (series.state == "collecting" || series.samples.empty()) return false;
  return series.samples.back().t - series.samples.front().t >= 1800;
}

}  // namespace brevane::kit::ForecastChart
