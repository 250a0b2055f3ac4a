#include "app/chart/spring.h"

#include <algorithm>
#include <cmath>

namespace brevane::kit {

namespace {
constexpr double kLongestSubstep = 0.004;
constexpr double kMostSubsteps = 15000;  // one minute
}  // namespace

void Spring::step(double target, double dt, bool reduceMotion) {
  if (reduceMotion) {
    value = target;
    velocity = 0;
    return;
  }
  // The sub-step count converts dt to an integer: NaN, infinities and
  // negative times would be undefined there or run the spring backwards.
  if (!std::isfinite(dt) || dt < 0) return;
  const double count = std::max(std::ceil(dt / kLongestSubstep), 1.0);
  // A huge but finite dt would loop for ages: a step longer than a minute
  // (a suspended machine, not a frame) runs only its first minute, long
  // after any spring of sane constants has settled.
  const bool capped = count > kMostSubsteps;
  const long n = static_cast<long>(capped ? kMostSubsteps : count);
  const double h = capped ? kLongestSubstep : dt / static_cast<double>(n);
  for (long i = 0; i < n; ++i) {
    velocity += h * (stiffness * (target - value) - damping * velocity);
    value += h * velocity;
  }
}

bool Spring::settled(double target) const {
  return std::abs(velocity) < 0.01 && std::abs(value - target) < 0.002;
}

}  // namespace brevane::kit
