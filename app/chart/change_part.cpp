/*
 * Turns a node's change in size into the fraction of its shape to paint. The two changePart forms
 * differ in how they find the change, and band applies the threshold and the geometry for both.
 */
#include "app/chart/change_part.h"

#include <algorithm>
#include <cmath>

#include "app/chart/instrument.h"

namespace brevane::kit::Instrument {
namespace {

std::optional<Part> band(double size, double d, double unit, bool unsure) {
  // Negated comparisons, so that a NaN size or change also gives no band.
  if (!(std::abs(d) * unit >= kLeastChange) || !(size > 0)) {
    return std::nullopt;
  }
  // Size 400 after growing by 100 gives a band from 0.75 to 1. A node that shrank by more than its
  // present size is covered whole.
  return Part{d > 0, 1 - std::min(std::abs(d) / size, 1.0), 1, unsure};
}

bool stopOf(const VNode& node, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < node.a.size();
}

}  // namespace

std::optional<Part> changePart(const VNode& node, int against, double at,
                               double unit) {
  if (node.rest || !stopOf(node, against)) return std::nullopt;
  const double size = sizeAt(node, at);
  return band(size, size - node.a[against], unit,
              node.unsure.contains(against));
}

double change(const VNode& node, int against, double at) {
  if (node.rest || !stopOf(node, against)) return 0;
  return sizeAt(node, at) - node.a[against];
}

std::optional<Part> changePart(const VNode& node, double t, double unit) {
  if (node.rest) return std::nullopt;
  return band(sizeAt(node, t), deltaAt(node, t), unit, false);
}

std::optional<Part> sharedPart(const VNode& node, double t) {
  const double size = sizeAt(node, t);
  if (!(node.xs > 0) || !(size > 0)) return std::nullopt;
  return Part{false, 0, std::min(node.xs / size, 1.0), false};
}

}  // namespace brevane::kit::Instrument
