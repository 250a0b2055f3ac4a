// The forecast graph's horizontal axis: time from the oldest sample to the
// chart's horizon. When the history would take less than its share of the
// width, the axis splits: the history gets the left 55 %, a gap of 4 %
// follows, and the future takes the rest.
#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace brevane::kit {

struct ForecastAxis {
  // The history's share of a split axis, and the empty band after it.
  static constexpr double history = 0.55;
  static constexpr double gap = 0.04;

  // end is raised to now. With fixedFuture the future always gets its
  // share; an axis without history (start at or after now, or no span) is
  // never split.
  ForecastAxis(double start, double now, double end, bool fixedFuture);

  // 0 at the left edge, 1 at the right.
  double x(double t) const;
  // The time at a position; every position in the gap gives now.
  double t(double x) const;
  // The gap's positions on a split axis.
  std::optional<std::pair<double, double>> breakRange() const;
  // Tick times over the history (start to now), at most about n of them,
  // on steps of 15 minutes to 30 days counted from the Unix epoch.
  std::vector<double> historyTicks(int n) const;

  double start = 0;
  double now = 0;
  double end = 0;
  bool split = false;
};

}  // namespace brevane::kit
