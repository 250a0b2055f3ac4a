// What a view is told at construction about where it is drawn, in place
// of values the platform would carry down the view tree: whether it may
// open the desktop's menus (an off-screen render may not) and whether it
// reports where its rows lie to the off-screen layout measurement.
#pragma once

namespace brevane::ui {

struct ViewEnv {
  bool nativeMenus = true;
  bool measuringFrames = false;
};

}  // namespace brevane::ui
