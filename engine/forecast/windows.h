// The numeric core of the forecast: sudden jumps of available space are
// found and taken out of the data, lasting drops are spread back over the
// week, and a robust trend (the Theil-Sen median of pairwise slopes, in
// bytes per hour) is fitted over the trailing windows 1h, 6h, 24h and 7d.
// Everything is a pure function of the samples and a time "now" in Unix
// seconds, and every double that becomes an integer goes through the
// saturating conversions below: samples may be flat, rising, single, at
// one instant, out of order or from a clock that went backwards.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forecast/samples.h"

namespace brevane::forecast {

using Duration = std::chrono::nanoseconds;

// A duration of hours given as a double: truncated; negative gives 0; NaN
// or 2^63 ns and more give the largest duration.
Duration hoursToDuration(double hours);
// Whole seconds as a duration, saturating.
Duration secondsToDuration(std::int64_t seconds);
// a - b without overflow.
std::int64_t subSat(std::int64_t a, std::int64_t b);

struct point {
  double t = 0;      // Unix seconds
  double avail = 0;  // bytes, jumps taken out
};

struct Jump {
  std::int64_t From = 0;   // the sample just before the run of steps
  std::int64_t T = 0;      // the run's last sample
  std::int64_t Delta = 0;  // Avail at From minus Avail at T (saturated)
  bool Excluded = false;
  bool operator==(const Jump&) const = default;
};

struct Window {
  int N = 0;
  int Points = 0;
  Duration Span{0};
  double SlopeBytesPerHour = 0;
  bool OK = false;
};

// The window names in order, and their lengths in hours.
inline constexpr std::string_view kWindowNames[] = {"1h", "6h", "24h", "7d"};
int windowHours(std::string_view name);

// The samples with from <= T <= to, stably sorted by T, equal times kept
// once (the last in input order).
std::vector<Sample> InWindow(std::span<const Sample> samples, std::int64_t from,
                             std::int64_t to);

// The samples of InWindow without copying them when they are already in
// strictly increasing time order, as stored histories are: a view into
// samples. Otherwise InWindow's list, kept in storage, and a view of it.
std::span<const Sample> InWindowView(std::span<const Sample> samples,
                                     std::int64_t from, std::int64_t to,
                                     std::vector<Sample>& storage);

// The jumps of samples in time order, not excluded, in time order.
std::vector<Jump> Steps(std::span<const Sample> samples,
                        std::uint64_t capacity);

// The jumps of the history up to now, all excluded.
std::vector<Jump> Events(std::span<const Sample> samples, std::int64_t now);

// The jump scan of a whole history, kept with where each run of steps
// began and how far it looked. The jumps of a prefix of the history are
// then the kept jumps of the runs that ended inside the prefix, plus a
// rescan from the first run that looked past its end: the fast rule
// replays the last two hours as prefixes of a history that may span a
// year, and scanning each prefix in full would dominate the estimate.
// Holds a view of the samples, which must outlive it.
class StepScan {
 public:
  explicit StepScan(std::span<const Sample> samples);
  // The same as Events of samples.first(m) (all excluded), for samples
  // sorted, unique in time and not after now.
  std::vector<Jump> Prefix(std::size_t m) const;

  struct Run {
    std::size_t start = 0;         // the run's first step is (start-1, start)
    std::size_t stop = 0;          // last sample looked at; size when the end
    std::size_t jumps_before = 0;  // jumps found before the run
  };
  // The scan of Steps from position i (at least 1); runs, when given,
  // receives every run of steps met.
  static void Scan(std::span<const Sample> s, std::uint64_t step_min,
                   std::uint64_t jump_min, std::size_t i,
                   std::vector<Jump>& out, std::vector<Run>* runs);

 private:
  std::span<const Sample> samples_;
  std::uint64_t step_min_ = 0;
  std::uint64_t jump_min_ = 0;
  std::vector<Jump> jumps_;
  std::vector<Run> runs_;
  std::vector<std::size_t> max_stop_;  // running maximum of runs_[].stop
};

struct Fits {
  std::map<std::string, Window, std::less<>> windows;
  std::vector<Jump> jumps;
  // The adjusted points within the longest window asked for (the only
  // ones any caller looks at).
  std::vector<point> points;
  double spread = 0;  // the down spread, bytes per hour
};

// For samples sorted, unique in time, not after now, and not empty.
Fits windowsAt(std::span<const Sample> samples, std::int64_t now,
               std::span<const std::string_view> names);
// The same for samples that are a prefix of the scanned history.
Fits windowsAt(std::span<const Sample> samples, std::int64_t now,
               std::span<const std::string_view> names, const StepScan& scan);
// The same with the jumps of the samples given (all excluded).
Fits windowsAt(std::span<const Sample> samples, std::int64_t now,
               std::span<const std::string_view> names,
               std::vector<Jump> jumps);

Window estimateWindow(std::span<const Sample> samples,
                      std::span<const point> points, int hours);

// The points with t >= cutoff (points in time order).
std::span<const point> windowPoints(std::span<const point> points,
                                    double cutoff);

std::vector<point> hourlyMedians(std::span<const point> points);
std::vector<point> groupMedians(std::span<const point> points,
                                std::size_t group);
double netDrops(std::span<const Jump> jumps, std::int64_t since);

// The whole-history fit.
Window FitAll(std::span<const Sample> samples, std::int64_t now);

}  // namespace brevane::forecast
