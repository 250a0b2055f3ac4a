// How many items of a row of chips fit into a width: the forecast graph's
// window chips, with a "more" chip standing for the ones left out.
#pragma once

#include <functional>
#include <span>

namespace brevane::kit::FitRule {

// How many of the widths, in order and spacing apart, fit into width
// (half a point of slack).
int visible(std::span<const double> widths, double spacing, double width);

// The most chips that fit after the fixed widths, together with the chip
// that stands for the hidden ones (more gives its width for their count)
// when any are hidden; 0 when not even the fixed widths and that chip fit.
int chipsShown(std::span<const double> fixed, std::span<const double> chips,
               const std::function<double(int hidden)>& more, double spacing,
               double width);

// The width all the items need.
double ideal(std::span<const double> widths, double spacing);

}  // namespace brevane::kit::FitRule
