// What a view is told at construction about where it is drawn, in place
// of values the platform would carry down the view tree: whether it may
// open the desktop's menus (an off-screen render may not). Where its rows
// lie is read on demand from their tags (app/ui/style/measured.h).
#pragma once

namespace brevane::ui {

struct ViewEnv {
  bool nativeMenus = true;
};

}  // namespace brevane::ui
