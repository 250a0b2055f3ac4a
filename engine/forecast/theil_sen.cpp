#include "forecast/theil_sen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace brevane::forecast {
namespace {

// Below this many values a plain selection is as fast as anything else.
constexpr std::size_t kBracketFrom = 4096;
constexpr std::size_t kProbe = 1024;
constexpr std::size_t kMargin = 64;

// The median by bracketing: a spread-out probe of the values gives a band
// that holds the middle ranks with near certainty, one branch-free pass
// counts the values below it and moves the band's values to the front,
// and the selection then runs on the band alone. The result is the same
// order statistic as a full selection gives, so the same double; none when
// the band missed the middle (or a NaN spoils the ranks), and the caller
// selects over everything.
std::optional<double> BracketMedian(std::vector<double>& v) {
  const std::size_t n = v.size();
  const std::size_t mid = n / 2;
  std::array<double, kProbe> probe;
  const std::size_t stride = n / kProbe;
  for (std::size_t i = 0; i < kProbe; ++i) probe[i] = v[i * stride];
  std::sort(probe.begin(), probe.end());
  const double lo = probe[kProbe / 2 - kMargin];
  const double hi = probe[kProbe / 2 + kMargin];
  std::size_t below = 0, above = 0, band = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = v[i];
    below += x < lo;
    above += x > hi;
    v[band] = x;  // band <= i: only values already read are overwritten
    band += (x >= lo) & (x <= hi);
  }
  if (below + band + above != n) return std::nullopt;
  // The middle rank, and for an even count the one before it, must lie
  // in the band.
  const std::size_t first = n % 2 == 1 ? mid : mid - 1;
  if (first < below || mid >= below + band) {
    return std::nullopt;
  }
  const auto k = static_cast<std::ptrdiff_t>(mid - below);
  std::nth_element(v.begin(), v.begin() + k,
                   v.begin() + static_cast<std::ptrdiff_t>(band));
  const double upper = v[static_cast<std::size_t>(k)];
  if (n % 2 == 1) return upper;
  const double lower = *std::max_element(v.begin(), v.begin() + k);
  return (lower + upper) / 2;
}

}  // namespace

double medianInPlace(std::vector<double>& v) {
  if (v.empty()) return 0;
  if (v.size() >= kBracketFrom) {
    // The band pass reorders v, but keeps every value when it gives up
    // only if it never moved one; so it works on a copy then.
    thread_local std::vector<double> scratch;
    scratch.assign(v.begin(), v.end());
    if (auto m = BracketMedian(scratch)) return *m;
  }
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
  const std::size_t n = points.size();
  // Kept per thread: a day's window has about 41,000 slopes, and the fast
  // rule fits such a window some 25 times per estimate.
  thread_local std::vector<double> slopes;
  slopes.resize(n < 2 ? 0 : n * (n - 1) / 2);
  std::size_t count = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const double tj = points[j].t;
    const double aj = points[j].avail;
    for (std::size_t k = j + 1; k < n; ++k) {
      const double dt = points[k].t - tj;
      const double s = 3600 * (points[k].avail - aj) / dt;
      slopes[count] = s;
      count += (dt > 0) & std::isfinite(s);
    }
  }
  slopes.resize(count);
  return medianInPlace(slopes);
}

}  // namespace brevane::forecast
