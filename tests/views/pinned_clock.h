// The system clock with its wall time held at one instant: a host over a
// fixture store made "now" at that instant shows the same ages on every
// run, while timers and morphs still run in real time.
#pragma once

#include "app/tasks/clock.h"

namespace brevane::views {

class PinnedWallClock : public model::SystemClock {
 public:
  explicit PinnedWallClock(kit::Time wall) : wall_(wall) {}
  kit::Time now() const override { return wall_; }

 private:
  kit::Time wall_;
};

}  // namespace brevane::views
