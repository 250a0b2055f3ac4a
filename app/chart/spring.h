// A number that follows a target like a damped mass on a spring, stepped
// one frame at a time (the mascot's fatness settles this way). The
// default spring is underdamped (ratio about 0.54), so it overshoots a
// little before it settles.
#pragma once

namespace brevane::kit {

struct Spring {
  double value = 0;
  double velocity = 0;  // units per second
  double stiffness = 170;
  double damping = 14;

  Spring() = default;
  // At rest at that value.
  explicit Spring(double start) : value(start) {}

  // Advances by dt seconds in sub-steps of at most 4 ms (semi-implicit
  // Euler); under reduce motion jumps to the target at rest. A dt that is
  // negative or not a finite number changes nothing.
  void step(double target, double dt, bool reduceMotion);
  // Slower than 0.01 units per second and nearer than 0.002 to the target.
  bool settled(double target) const;
};

}  // namespace brevane::kit
