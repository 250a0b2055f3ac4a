// The bands a chart draws on a node's shape when it compares the present
// with an earlier history stop: growth or shrinking at the end of the
// shape, shared blocks at its start. A change under 100 MB is no change.
#pragma once

#include <optional>

#include "app/tree/vnode.h"

namespace brevane::kit::Instrument {

struct Part {
  bool grow = false;
  // Fractions along the shape's first axis (x, or the angle).
  double u0 = 0;
  double u1 = 0;
  bool unsure = false;
  friend bool operator==(const Part&, const Part&) = default;
};

// The smallest change, in bytes, that a band or mark shows.
inline constexpr double kLeastChange = 100'000'000;

// The change from stop `against` to t, as the last |change|/size of the
// shape; none for a leftover row, a stop outside the sizes, a change under
// 100 MB or a size of 0 or less at t. unit is bytes per unit of `a`.
std::optional<Part> changePart(const VNode& node, int against, double at,
                               double unit);
// The size at t minus the size at the stop; 0 for a leftover row or a stop
// outside the sizes.
double change(const VNode& node, int against, double at);
// The growth since the last whole stop before t, by the same rule.
std::optional<Part> changePart(const VNode& node, double t, double unit);
// The first xs/size of the shape, when the node shares blocks.
std::optional<Part> sharedPart(const VNode& node, double t);

}  // namespace brevane::kit::Instrument
