/*
 * Turns a history into its big jumps: events are gathered, those close in time are merged, and a
 * group is reported only if its summed change reaches the threshold and the samples don't show it
 * undone. The merging relies on events in ascending order of end time. Samples are a source of
 * events only when there are no annotations, but the undone check reads them in both cases.
 */
#include <algorithm>
#include <cmath>

#include "app/forecast/forecast_chart.h"

namespace brevane::kit::ForecastChart {
namespace {

struct Event {
  double t = 0;
  double delta = 0;
  std::optional<double> from;
  std::optional<std::string> culprit;

  double start() const { return from.value_or(t); }
};

// The culprit of a rise of d bytes: the folder that grew by at least half
// of it and closest to it, the earlier on a tie.
std::optional<std::string> NameRise(double d,
                                    const std::vector<NamedGrowth>& culprits) {
  const NamedGrowth* best = nullptr;
  double bestGap = 0;
  for (const NamedGrowth& c : culprits) {
    const double bytes = static_cast<double>(c.second);
    if (bytes < 0.5 * d) continue;
    const double gap = std::abs(bytes - d);
    if (best == nullptr || gap < bestGap) best = &c, bestGap = gap;
  }
  if (best == nullptr) return std::nullopt;
  return best->first;
}

std::vector<Event> Events(const ForecastSeries& series, double threshold,
                          const std::vector<NamedGrowth>& culprits) {
  std::vector<Event> events;
  if (!series.annotations.empty()) {
    for (const ForecastSeries::Annotation& a : series.annotations) {
      events.push_back({a.t, a.delta, a.from, a.culpritPath});
    }
    std::ranges::stable_sort(events, {}, &Event::t);
    return events;
  }
  const auto& s = series.samples;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const double d = s[i].used - s[i - 1].used;
    // Written as a negation so that a NaN difference is skipped too.
    if (!(std::abs(d) >= threshold)) continue;
    events.push_back(
        {s[i].t, d, s[i - 1].t, d > 0 ? NameRise(d, culprits) : std::nullopt});
  }
  return events;
}

// A step that the samples soon after its end show undone: back within a
// quarter of its size of where it started.
bool Undone(const ForecastSeries& series, std::span<const Event> group,
            double sum, double settle) {
  const double start = group.front().start();
  const ForecastSeries::Sample* base = nullptr;
  for (const ForecastSeries::Sample& s : series.samples) {
    // No break: the last sample listed at or before the start wins. With none there is no level to
    // return to, and the step is kept.
    if (s.t <= start) base = &s;
  }
  if (base == nullptr) return false;
  const double end = group.back().t;
  return std::ranges::any_of(series.samples, [&](const auto& s) {
    return s.t > end && s.t <= end + settle &&
           std::abs(s.used - base->used) <= 0.25 * std::abs(sum);
  });
}

std::optional<std::string> Culprit(std::span<const Event> group) {
  const Event* best = nullptr;
  for (const Event& e : group) {
    if (!e.culprit) continue;
    // Strictly greater, so the earlier of two equal steps names the group.
    if (best == nullptr || std::abs(e.delta) > std::abs(best->delta)) {
      best = &e;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->culprit;
}

}  // namespace

std::vector<Jump> jumps(const ForecastSeries& series, double threshold,
                        const std::vector<NamedGrowth>& culprits,
                        double settle) {
  const std::vector<Event> events = Events(series, threshold, culprits);
  std::vector<Jump> out;
  for (std::size_t first = 0; first < events.size();) {
    std::size_t end = first + 1;
    // Each event is measured against the end of the one before it, so a chain can outlast settle.
    // With settle 1800, an event ending at 1200 takes in one starting by 3000.
    while (end < events.size() &&
           events[end].start() <= events[end - 1].t + settle) {
      ++end;
    }
    const std::span<const Event> group(events.data() + first, end - first);
    first = end;
    double sum = 0;
    for (const Event& e : group) sum += e.delta;
    // Small steps count together: two of 4 GiB pass a 5 GiB threshold, while -7 and 6 GiB cancel
    // to -1 and are dropped.
    if (!(std::abs(sum) >= threshold)) continue;
    if (Undone(series, group, sum, settle)) continue;
    out.push_back({group.front().t, sum, Culprit(group)});
  }
  return out;
}

}  // namespace brevane::kit::ForecastChart
