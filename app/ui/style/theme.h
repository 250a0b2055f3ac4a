// The main window's shared colours: its background and three text
// colours, all from the dark tokens whatever the desktop's appearance, so
// the window (and every render of it) looks the same under any palette.
#pragma once

#include <QColor>

namespace brevane::ui::Theme {

// bg
const QColor& background();
// ink
const QColor& text();
// ink2
const QColor& dim();
// ink2 at the faint opacity
const QColor& faint();

}  // namespace brevane::ui::Theme
