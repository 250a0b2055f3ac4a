/*
 * Converts between times and positions on a chart axis, and picks round tick times for the part up
 * to now. The constructor settles once whether the axis is split; x, t and breakRange all branch
 * on that flag, so both directions use the same pieces. Changing start, now or end afterwards
 * would leave the flag out of date.
 */
#include "app/forecast/forecast_axis.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/format/finite_seconds.h"

namespace brevane::kit {
namespace {

constexpr double kFuture = 1 - ForecastAxis::history - ForecastAxis::gap;

// 15 and 30 minutes, 1, 2, 3, 6 and 12 hours, 1, 2, 7, 14 and 30 days.
constexpr std::array<double, 12> kSteps{900,    1800,   3600,    7200,
                                        10800,  21600,  43200,   86400,
                                        172800, 604800, 1209600, 2592000};

// However long the history, the ticks stay a list one can draw.
constexpr std::size_t kMaxTicks = 10000;

}  // namespace

ForecastAxis::ForecastAxis(double start_, double now_, double end_,
                           bool fixedFuture)
    : start(start_), now(now_), end(std::max(now_, end_)) {
  const double span = end - start;
  // Written as !(span > 0) so that a NaN span counts as degenerate too; span <= 0 would be false
  // for it.
  const bool degenerate = !(span > 0) || start >= now;
  // From 0 to 1000 with now at 100 the history's share is 0.1, below 0.55, so the axis splits;
  // with end at 150 it is 0.67 and the axis stays whole.
  split = !degenerate && (fixedFuture || (now - start) / span < history);
}

double ForecastAxis::x(double time) const {
  if (!split) return start < end ? (time - start) / (end - start) : 0;
  if (time <= now) return (time - start) * history / (now - start);
  // With fixedFuture the axis can be split although end equals now; this keeps the division below
  // from being by zero.
  if (!(end > now)) return 1;
  return history + gap + (time - now) * kFuture / (end - now);
}

double ForecastAxis::t(double position) const {
  if (!split) return start + position * (end - start);
  if (position <= history) return start + position / history * (now - start);
  // The max holds positions inside the gap at now, where the difference would be negative.
  return now + std::max(position - history - gap, 0.0) / kFuture * (end - now);
}

std::optional<std::pair<double, double>> ForecastAxis::breakRange() const {
  if (!split) return std::nullopt;
  return std::pair{history, history + gap};
}

std::vector<double> ForecastAxis::historyTicks(int n) const {
  const double first = FiniteSeconds(start);
  const double last = FiniteSeconds(now);
  const double length = last - first;
  if (!(length > 0)) return {};
  double step = kSteps.back();
  // Takes the shortest step that fits. For 5 hours and n = 6, 900 s gives 20 and 1800 s gives 10,
  // so 3600 s with 5 is chosen. A history that starts and ends on a tick yields one tick more than
  // length / s. If no step fits, the longest stays.
  for (double s : kSteps) {
    if (length / s <= n) {
      step = s;
      break;
    }
  }
  std::vector<double> ticks;
  // Starts at the first multiple of step not before the history: 1000 with step 3600 gives 3600.
  // The size limit also ends the loop for times so large that adding step no longer changes them.
  for (double tick = step * std::ceil(first / step);
       tick <= last && ticks.size() < kMaxTicks; tick += step) {
    ticks.push_back(tick);
  }
  return ticks;
}

}  // namespace brevane::kit
