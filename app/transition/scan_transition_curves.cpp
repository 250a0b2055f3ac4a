// The scan move's chip, its highlighted bands and its timing curves.
#include <cmath>

#include "app/chart/instrument.h"
#include "app/format/format.h"
#include "app/format/whole_bytes.h"
#include "app/transition/scan_transition.h"

namespace brevane::kit::ScanTransition {

std::optional<Chip> chip(double net) {
  // A NaN compares false with the limit and would slip past it, so it has its own test.
  if (std::isnan(net) || std::abs(net) < Instrument::kLeastChange) {
    return std::nullopt;
  }
  const std::string text = Format::compact(wholeBytes(std::abs(net)));
  if (net < 0) return Chip{"Freed " + text + " since last scan", true};
  return Chip{"+" + text + " since last scan", false};
}

std::optional<Instrument::Part> growthPart(const VNode& node, double t,
                                           double unit) {
  if (node.rest || node.a.size() != 2 || node.a[0] >= node.a[1]) {
    return std::nullopt;
  }
  const double s = Instrument::sizeAt(node, t);
  // The negated comparisons turn away NaN too, and the growth is weighed in bytes, size times
  // unit. For [1e8, 3e8] at t 1 with unit 1 it is 2e8, so the band starts at 1 - 2/3 = 1/3.
  if (!(s > 0) || !((s - node.a[0]) * unit >= Instrument::kLeastChange)) {
    return std::nullopt;
  }
  return Instrument::Part{true, 1 - std::min((s - node.a[0]) / s, 1.0), 1,
                          false};
}

std::optional<Instrument::Part> freedPart(const VNode& node, double t) {
  if (node.rest || node.a.size() != 2 || node.a[1] >= node.a[0]) {
    return std::nullopt;
  }
  const double s = Instrument::sizeAt(node, t);
  // No least size applies here: [10, 9] at t 0 gives a band from 1 - 1/10 = 0.9. Once s is down to
  // the new size there is none.
  if (!(s > 0) || !(node.a[1] < s)) return std::nullopt;
  return Instrument::Part{false, 1 - std::min((s - node.a[1]) / s, 1.0), 1,
                          false};
}

Progress progress(double elapsed, bool reduceMotion) {
  if (reduceMotion) {
    const double fade = std::isnan(elapsed) ? 0 : 1 - elapsed / 0.3;
    return {1, std::max(0.0, fade)};
  }
  // Written as a negation so that a NaN time ends the move instead of spreading into the position.
  if (!(elapsed < duration)) return {1, std::nullopt};
  // The step response of a spring with damping ratio 0.9 and natural
  // frequency 5/0.9 rad/s, divided by its value at `duration`.
  constexpr double kDecay = 4.999999999999999;
  constexpr double kFrequency = 2.421610524189262;
  constexpr double kSine = 2.0647416048350564;
  constexpr double kAtDuration = 0.9712576403003604;
  // A time before the start counts as the start.
  const double e = std::max(elapsed, 0.0);
  const double raw =
      1 - std::exp(-kDecay * e) *
              (std::cos(kFrequency * e) + kSine * std::sin(kFrequency * e));
  return {std::min(raw / kAtDuration, 1.0), std::nullopt};
}

double sliverOpacity(double p) {
  if (p <= 0.6) return 1;
  return std::max(0.0, (1 - p) / 0.4);
}

double ghostOpacity(double elapsed) {
  // Ghosts stay whole while the spring runs, then fade over 0.4 s: half at 1 s, none from 1.2 s.
  if (elapsed <= duration) return 1;
  return std::max(0.0, (1.2 - elapsed) / 0.4);
}

}  // namespace brevane::kit::ScanTransition
