// --measure-strip: where the main window's top bar and growth strip lie at
// a window size, as one JSON line, for checking the strip's layout without
// a screen.
#pragma once

#include <string>
#include <vector>

#include "app/offscreen/fixture.h"
#include "errors/error.h"

namespace brevane::ui::Offscreen {

using Args = std::vector<std::string>;

// Lays the main window out at --width × --height (1000 × 700) and prints
// {"chips_total", "content_width", "fitting_width", "frames": {NAME: [x,
// y, w, h]}, "width"} once the top bar, the strip, its label and total
// are measured, or after 5 s with what was.
Status measureStrip(const Fixture& fixture, const Args& args);

}  // namespace brevane::ui::Offscreen
