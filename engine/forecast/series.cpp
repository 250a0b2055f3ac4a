/*
 * Prepares data for a graph: Downsample thins a history by bucketing its interior and keeping each
 * bucket's extremes, and Crossings extends a straight line from the current level to zero and to
 * the reserve. The two share no state. Downsample picks by position and does not compare times, so
 * its input must already be in time order.
 */
#include "forecast/series.h"

#include <algorithm>
#include <cmath>

namespace brevane::forecast {

std::vector<Sample> Downsample(std::span<const Sample> samples, int points) {
  // Budgets under 2 become 2, so past the early return there are at least three samples and front,
  // back and the interior all exist; empty input has returned by then.
  const std::size_t budget = static_cast<std::size_t>(std::max(points, 2));
  if (samples.size() <= budget) return {samples.begin(), samples.end()};
  std::vector<Sample> out;
  out.push_back(samples.front());
  const std::span<const Sample> interior =
      samples.subspan(1, samples.size() - 2);
  auto lower = [](const Sample& a, const Sample& b) {
    return a.Avail < b.Avail;
  };
  if (points == 3) {
    out.push_back(*std::min_element(interior.begin(), interior.end(), lower));
  } else if (points > 3) {
    const std::size_t k = static_cast<std::size_t>(points - 2) / 2;
    const std::size_t m = interior.size();
    out.reserve(2 * k + 2);
    for (std::size_t b = 0; b < k; ++b) {
      // Multiplying before dividing leaves no interior sample out: 8 samples in 3 buckets split at
      // 0, 2, 5 and 8.
      const std::size_t from = m * b / k;
      const std::size_t to = m * (b + 1) / k;
      if (from >= to) continue;
      // min_element and max_element both give the first of equal values.
      const std::size_t lo = static_cast<std::size_t>(
          std::min_element(interior.begin() + from, interior.begin() + to,
                           lower) -
          interior.begin());
      const std::size_t hi = static_cast<std::size_t>(
          std::max_element(interior.begin() + from, interior.begin() + to,
                           lower) -
          interior.begin());
      out.push_back(interior[std::min(lo, hi)]);
      if (lo != hi) out.push_back(interior[std::max(lo, hi)]);
    }
  }
  out.push_back(samples.back());
  return out;
}

namespace {

// now plus the seconds that room lasts at slope, capped at kFarCrossing.
std::int64_t crossingAt(double room, std::int64_t now, double slope) {
  const double s = room / -slope * 3600;
  if (!(s < 4611686018427387904.0)) return kFarCrossing;  // 2^62, NaN too
  const std::int64_t at = now + static_cast<std::int64_t>(std::floor(s));
  return std::min(at, kFarCrossing);
}

}  // namespace

std::optional<Crossing> Crossings(std::uint64_t avail, std::uint64_t reserve,
                                  std::int64_t now, double slope) {
  // Written as a negation so that a NaN slope also gives nothing.
  if (!(slope < 0)) return std::nullopt;
  Crossing c;
  c.full = crossingAt(static_cast<double>(avail), now, slope);
  // Testing reserve < avail first keeps the unsigned difference from wrapping.
  c.reserve = reserve < avail
                  ? crossingAt(static_cast<double>(avail - reserve), now, slope)
                  : now;
  return c;
}

}  // namespace brevane::forecast
