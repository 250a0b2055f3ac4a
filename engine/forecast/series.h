// What the forecast graph needs beyond the estimate: the history reduced to
// a point budget without losing its spikes, and the times at which a trend
// line reaches full and the reserve.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "forecast/samples.h"

namespace brevane::forecast {

// The largest crossing time: a slope so shallow that its crossing lies
// further ahead is written as this many seconds after the epoch.
inline constexpr std::int64_t kFarCrossing = (std::int64_t{1} << 62) - 1;

// Samples in time order reduced to at most max(points, 2): the first and
// the last always; with 3 points also the interior sample of lowest Avail;
// from 4 points up, (points - 2) / 2 buckets over the interior samples
// each give their lowest and highest Avail (the first of equal values), in
// time order, once when they are the same sample.
std::vector<Sample> Downsample(std::span<const Sample> samples, int points);

struct Crossing {
  std::int64_t full = 0;     // Unix seconds
  std::int64_t reserve = 0;  // Unix seconds; now when already reached
};
// When a line of slope (bytes per hour, negative when filling) from avail
// at now (Unix seconds) reaches 0 and the reserve; nothing when it is not
// falling.
std::optional<Crossing> Crossings(std::uint64_t avail, std::uint64_t reserve,
                                  std::int64_t now, double slope);

}  // namespace brevane::forecast
