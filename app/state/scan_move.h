// The move the app plays after a rescan, or along the history bar: one
// combined tree whose nodes carry the before and the after size, played
// from t = 0 to t = 1 between the stops "Last scan" and "Now", and what to
// put back when it ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chart/instrument.h"
#include "app/state/stop.h"
#include "app/tasks/clock.h"
#include "app/transition/scan_transition.h"
#include "app/tree/vtree.h"

namespace brevane::model {

struct ScanMove {
  // The before layout of the combined tree and what it was laid out for:
  // the chart mode and the whole-point canvas size.
  struct Before {
    std::string key;
    kit::Instrument::Layout layout;
  };

  kit::ScanTransition::Combined combined;
  // On the model clock's monotonic time, so that a step of the wall clock
  // neither ends a move at once nor stretches it.
  Clock::Instant start{};
  // The desktop asked for reduced motion when the move started.
  bool reduce = false;
  // Shown when the move ends, with these stops at nextT. Shared with the
  // history cache during a drag.
  std::shared_ptr<kit::VTree> next;
  std::vector<Stop> nextStops;
  double nextT = 0;
  // The focused folder's path (the file system's bytes) before the
  // change; focused again at the end.
  std::optional<std::string> keepFocus;
  std::optional<Before> before;
  // Tells moves apart, so that the clock of a replaced move stops instead
  // of driving its successor.
  int number = 0;
};

}  // namespace brevane::model
