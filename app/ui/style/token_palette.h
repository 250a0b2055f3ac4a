// A view of the main window draws from the tokens, never from the desktop's
// palette: its background (where Qt fills one, as for a window or a render
// of the view alone) is bg and its default text colour ink.
#pragma once

#include "app/chart/tokens.h"

class QWidget;

namespace brevane::ui {

void TakeTokenPalette(QWidget& widget, const kit::Tokens::Palette& t);

}  // namespace brevane::ui
