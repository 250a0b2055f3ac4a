// The app's two appearances: its own dark and light palettes on the Fusion
// style, so the app looks the same on every desktop whatever the desktop's
// theme. The main window is always dark.
#pragma once

#include <QColor>
#include <QPalette>

#include "app/chart/rgb.h"
#include "app/chart/tokens.h"
#include "app/entry/offscreen_checks.h"

namespace brevane::ui {

// An opaque sRGB colour of a token.
QColor Colour(const kit::RGB& rgb);

const kit::Tokens::Palette& TokensFor(Appearance appearance);

// A QPalette built from the tokens: Window bg, Base surface, Text ink.
QPalette PaletteFor(Appearance appearance);

// The app-wide appearance: Fusion and the palette of the pinned appearance
// (dark when none was pinned). Needs a QApplication.
void ApplyAppearance(Appearance appearance);

}  // namespace brevane::ui
