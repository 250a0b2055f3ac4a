// Everything the forecast graph draws and says, computed from a decoded
// series without drawing anything: the trend of a window (falling back on
// the nearest window that has a fit), the projected line to full and the
// part of it on the chart, the fan of trends, the vertical range, the
// headline, outlook and crossing labels, the big jumps of the history with
// their culprit folders, the hover readout, and `span`, the app's duration
// phrase. Pure functions over values.
//
// Rates are growth of used space in bytes per hour (positive = filling),
// times Unix seconds, sizes bytes; "now" is always the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/forecast/forecast_series.h"
#include "app/format/calendar.h"

namespace brevane::kit::ForecastChart {

// The graph's future reaches from now to now + horizon.
inline constexpr double horizon = 604800;

// The windows to fall back on when the asked one has no fit, nearest
// first; none for a window the graph does not offer.
std::span<const std::string_view> nearest(std::string_view window);

struct Point {
  double t = 0;
  double used = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Trend {
  std::string window;  // the window whose fit this is
  bool own = false;    // window is the one asked for
  double slopePerHour = 0;
  std::optional<ForecastSeries::Crossings> crossings;
  friend bool operator==(const Trend&, const Trend&) = default;
};

struct Projection {
  bool filling = false;
  std::optional<double> fullAt;
  std::optional<double> reserveAt;
  std::vector<Point> line;  // none, or exactly two
  friend bool operator==(const Projection&, const Projection&) = default;
};

struct Segment {
  struct End {
    enum class Kind { full, offChart, flat };
    // Reaches full on the chart at t.
    static End full(double t) { return {Kind::full, t}; }
    // Reaches full at t, beyond the chart's right edge.
    static End offChart(double t) { return {Kind::offChart, t}; }
    // Does not reach full.
    static End flat() { return {Kind::flat, 0}; }
    Kind kind = Kind::flat;
    double t = 0;
    friend bool operator==(const End&, const End&) = default;
  };
  Point from;
  Point to;
  End end;
  friend bool operator==(const Segment&, const Segment&) = default;
};

// One point of the fan: the slowest and the fastest trend at t.
struct FanPoint {
  double t = 0;
  double lo = 0;
  double hi = 0;
  friend bool operator==(const FanPoint&, const FanPoint&) = default;
};

// A closed range; lower is always below upper.
struct Range {
  double lower = 0;
  double upper = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

struct Jump {
  double t = 0;
  double delta = 0;  // change of used space; positive = used
  std::optional<std::string> culprit;
  friend bool operator==(const Jump&, const Jump&) = default;
};

struct Readout {
  double t = 0;
  double used = 0;
  double free = 0;
  double ratePerHour = 0;
  friend bool operator==(const Readout&, const Readout&) = default;
};

// A folder that grew, with its signed growth in bytes.
using NamedGrowth = std::pair<std::string, std::int64_t>;

Trend trend(const ForecastSeries& series, std::string_view window);
// The primary window's trend, the one the app's badge follows.
Trend badge(const ForecastSeries& series,
            std::optional<std::string_view> shown);

Projection projection(const ForecastSeries& series, const Trend& trend);
// Along the trend of the window the document was asked for.
Projection projection(const ForecastSeries& series);
// The projected line up to the chart's right edge at until; none without
// samples or when until is not after the newest sample.
std::optional<Segment> segment(const ForecastSeries& series, const Trend& trend,
                               double until);

// steps + 1 points from the newest sample to until (the first alone when
// steps is below 1), between the slowest and the fastest rate of the
// given windows (all when none) and the primary trend.
std::vector<FanPoint> fan(
    const ForecastSeries& series, double until, int steps,
    const std::optional<std::set<std::string>>& windows = std::nullopt);
std::set<std::string> fanWindows(const ForecastSeries& series,
                                 std::string_view shown);
std::string fanLegend(const std::set<std::string>& windows);

// The vertical range of the chart up to until, of used or (free) free space.
Range yDomain(const ForecastSeries& series,
              const std::vector<std::string>& windows, double until, bool free);

// "24h" → "24 h", "all" → "whole-history".
std::string windowLabel(std::string_view window);
// Days of history, at least 1.
int historyDays(const ForecastSeries& series);
// "Full in 3 days at the 24 h rate", "Not filling at this rate".
std::string headline(const Projection& projection, double now,
                     std::optional<std::string_view> window = std::nullopt);
// "full in 3 days" or "not filling".
std::string outlook(const Projection& projection, double now);
// The primary window, when the graph's shown window would tell another
// story than the badge; none otherwise.
std::optional<std::string> badgeWindow(const ForecastSeries& series,
                                       std::string_view shown, double now);
// "reserve · Tue 3 Mar ~14:00 · in 2 days 2 h".
std::string crossingLabel(std::string_view label, double at, double now,
                          const Calendar& calendar);
// "full ~Tue 3 Mar, off chart →".
std::string offChartLabel(double t, const Calendar& calendar);

// The big steps of the history (at least threshold bytes), merged when
// one starts within settle seconds of the last, dropped when undone
// within settle seconds, each named by the folder that caused it. The
// engine's annotations when the series has any; otherwise steps between
// consecutive samples, named from culprits.
std::vector<Jump> jumps(const ForecastSeries& series, double threshold,
                        const std::vector<NamedGrowth>& culprits,
                        double settle);

// The sample nearest to at, with the rate since the sample before it.
std::optional<Readout> readout(const ForecastSeries& series, double at);
// At least half an hour of samples, and not collecting.
bool enoughHistory(const ForecastSeries& series);

// The app's duration phrase: "under a minute", "5 min", "2 h 5 min",
// "1 day 6 h", "10 days".
std::string span(double seconds);

}  // namespace brevane::kit::ForecastChart
