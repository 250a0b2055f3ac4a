// Medians and the Theil-Sen slope. theilSen looks at every pair of points,
// which the window lengths bound (about 41,000 pairs for a day of
// five-minute samples), and selects the middle slopes instead of sorting
// them all; the answer is the same as the sorted median's.
#pragma once

#include <span>
#include <vector>

#include "forecast/windows.h"

namespace brevane::forecast {

// The median of values (the mean of the two middle ones for an even
// count); 0 for none. The values are reordered.
double medianInPlace(std::vector<double>& values);
double median(std::span<const double> values);

// The median of 3600 x (avail_k - avail_j) / (t_k - t_j) over the pairs
// j < k, bytes per hour. Pairs whose times do not increase have no slope
// and are left out; 0 when no pair has one.
double theilSen(std::span<const point> points);

}  // namespace brevane::forecast
