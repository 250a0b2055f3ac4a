// Whether the window system the app is about to open can be reached. Qt
// ends the process (abort, status 134) when its platform cannot connect;
// the app asks first, before the toolkit starts, so that a run without a
// display ends like any other failed command: one line, status 1.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/bundle/env_lookup.h"

namespace brevane::kit {

// Why no window can open ("no display: DISPLAY is not set"), or none when
// one of the platforms Qt would try has what it needs. The platforms are
// those of "-platform NAME" among args, else QT_QPA_PLATFORM ("a;b" tries
// each), else Wayland in a Wayland session and then X11. Only X11 and
// Wayland are judged, by their display variables; every other platform
// (offscreen, minimal, vnc, eglfs, ...) is taken to open.
std::optional<std::string> MissingDisplay(const std::vector<std::string>& args,
                                          const EnvLookup& env);

}  // namespace brevane::kit
