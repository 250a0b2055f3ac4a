/*
 * Carries a series forward from its last sample: projection finds when the drive and its reserve
 * fill, segment cuts that line at the chart's right edge, fan spreads it over several rates, and
 * yDomain fits the vertical range around samples and segment ends. The last sample in the list is
 * taken as the present, so samples must be in time order. Times are in seconds and rates in bytes
 * per hour, hence the factors of 3600.
 */
#include <algorithm>
#include <cmath>

#include "app/forecast/forecast_chart.h"
#include "app/format/finite_seconds.h"

namespace brevane::kit::ForecastChart {
namespace {

// When a level is reached along a rising rate, never beyond the bound of
// the app's dates (a vanishing rate would give infinity).
double ReachedAt(double t, double bytesToGo, double ratePerHour) {
  // 100 bytes to go at 50 an hour is 2 hours, so t + 7200.
  const double at = t + bytesToGo / ratePerHour * 3600;
  return std::isfinite(at) ? std::min(at, t + kMaxSeconds) : t + kMaxSeconds;
}

// A used value held to the drive: first capped at the capacity, then
// raised to 0.
double OnDrive(double used, double capacity) {
  return std::max(std::min(used, capacity), 0.0);
}

}  // namespace

Projection projection(const ForecastSeries& series, const Trend& trend) {
  if (series.samples.empty()) return {};
  const ForecastSeries::Sample& last = series.samples.back();
  const double used = last.used;
  const double capacity = series.capacity;
  const double s = trend.slopePerHour;
  const std::optional<double> knownFull =
      trend.crossings ? trend.crossings->fullAt : std::nullopt;
  const std::optional<double> knownReserve =
      trend.crossings ? trend.crossings->reserveAt : std::nullopt;

  // A known full time counts as filling whatever the rate. Otherwise the line stays level for as
  // long as the history lasted, at least one day; the negated test also sends a NaN rate here.
  if (!knownFull && !(s > 0)) {
    const double length = std::max(last.t - series.samples.front().t, 86400.0);
    return {false,
            std::nullopt,
            std::nullopt,
            {{last.t, used}, {last.t + length, used}}};
  }
  // A time is computed from the rate only while it rises: a document may
  // name a crossing with a flat or falling trend, and dividing by such a
  // rate gives no time (or one in the past).
  const auto at = [&](std::optional<double> known,
                      double level) -> std::optional<double> {
    if (known) return known;
    // Already at or above the level: reached now, not at the past time a negative distance would
    // give.
    if (used >= level) return last.t;
    if (s > 0) return ReachedAt(last.t, level - used, s);
    return std::nullopt;
  };
  Projection p;
  p.filling = true;
  p.fullAt = at(knownFull, capacity);
  p.reserveAt = at(knownReserve, capacity - series.reserve);
  // fullAt is set by now, since this point needs a known full time or a rising rate; reserveAt may
  // still be empty.
  p.line = {{last.t, used}, {*p.fullAt, capacity}};
  return p;
}

Projection projection(const ForecastSeries& series) {
  return projection(series, trend(series, series.window));
}

std::optional<Segment> segment(const ForecastSeries& series, const Trend& trend,
                               double until) {
  if (series.samples.empty()) return std::nullopt;
  const ForecastSeries::Sample& last = series.samples.back();
  if (!(until > last.t)) return std::nullopt;
  const double used = last.used;
  const double capacity = series.capacity;
  Segment seg;
  seg.from = {last.t, used};
  const Projection p = projection(series, trend);
  if (p.filling && p.fullAt) {
    const double full = *p.fullAt;
    if (full <= until) {
      seg.end = Segment::End::full(full);
      // A known full time can precede the last sample; without the max the segment would run
      // backwards.
      seg.to = {std::max(last.t, full), capacity};
    } else {
      seg.end = Segment::End::offChart(full);
      // The share of the way to full covered by the edge: used 60 of 100, full in 200 seconds and
      // the edge in 50 gives 60 + 50 / 200 * 40 = 70.
      seg.to = {until, used + (until - last.t) / std::max(full - last.t, 1.0) *
                                  (capacity - used)};
    }
    return seg;
  }
  const double falling = trend.slopePerHour < 0 ? trend.slopePerHour : 0;
  seg.end = Segment::End::flat();
  seg.to = {until, OnDrive(used + (until - last.t) * falling / 3600, capacity)};
  return seg;
}

std::vector<FanPoint> fan(const ForecastSeries& series, double until, int steps,
                          const std::optional<std::set<std::string>>& windows) {
  if (series.samples.empty()) return {};
  const ForecastSeries::Sample& last = series.samples.back();
  if (!(until > last.t)) return {};
  // Both edges start from the main fit, so it stays inside the fan even when windows admits no
  // other rate.
  double lo = series.fit.slopePerHour;
  double hi = lo;
  for (const auto& [name, rate] : series.fit.slopes) {
    if (windows && !windows->contains(name)) continue;
    lo = std::min(lo, rate);
    hi = std::max(hi, rate);
  }
  const double used = last.used;
  const double capacity = series.capacity;
  const int count = std::max(steps, 0);
  std::vector<FanPoint> points;
  points.reserve(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i <= count; ++i) {
    // The first point skips the division, which would be 0 / 0 when count is 0.
    const double t = i == 0 ? last.t : last.t + (until - last.t) * i / count;
    const double h = (t - last.t) / 3600;
    points.push_back({t, OnDrive(used + lo * h, capacity),
                      OnDrive(used + hi * h, capacity)});
  }
  return points;
}

std::set<std::string> fanWindows(const ForecastSeries& series,
                                 std::string_view shown) {
  std::set<std::string> windows{"24h", "7d"};
  if (shown == "all" && series.fit.slopes.contains("all")) {
    windows.insert("all");
  }
  return windows;
}

std::string fanLegend(const std::set<std::string>& windows) {
  return windows.contains("all") ? "24 h to whole-history trends"
                                 : "24 h to 7 d trends";
}

Range yDomain(const ForecastSeries& series,
              const std::vector<std::string>& windows, double until,
              bool free) {
  std::vector<double> values;
  values.reserve(series.samples.size() + windows.size());
  for (const ForecastSeries::Sample& s : series.samples) {
    values.push_back(s.used);
  }
  for (const std::string& window : windows) {
    if (auto seg = segment(series, trend(series, window), until)) {
      values.push_back(seg->to.used);
    }
  }
  const double capacity = series.capacity;
  if (free) {
    double largest = 1;
    for (double v : values) largest = std::max(largest, capacity - v);
    return {0, largest * 1.05};
  }
  double lower = 0;
  double largest = 0;
  if (!values.empty()) {
    lower = std::max(0.9 * std::ranges::min(values), 0.0);
    largest = std::ranges::max(values);
  }
  // Room above the capacity is 6% of the visible span: with capacity 1000 and lowest use 500,
  // lower is 450 and upper 1000 + 550 * 0.06 = 1033.
  double upper = capacity + (capacity - lower) * 0.06;
  // Used can exceed the capacity, and the engine sends capacity 0 while it
  // collects: the range still has to open upwards.
  if (!(upper > lower)) upper = std::max(largest, lower) * 1.06;
  // Reached when capacity and use are both 0: the bounds coincide at 0, and the range becomes 0 to
  // 1.
  if (!(upper > lower)) upper = lower + 1;
  return {lower, upper};
}

}  // namespace brevane::kit::ForecastChart
