/*
 * Replaces two roles in a widget's palette and keeps the others.
 */
#include "app/ui/style/token_palette.h"

#include <QPalette>
#include <QWidget>

#include "app/ui/style/app_palette.h"

namespace brevane::ui {

void TakeTokenPalette(QWidget& widget, const kit::Tokens::Palette& t) {
  QPalette palette = widget.palette();
  // All three groups, so the colours hold when the window loses focus or the widget is disabled.
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, Colour(t.bg));
    palette.setColor(group, QPalette::WindowText, Colour(t.ink));
  }
  widget.setPalette(palette);
}

}  // namespace brevane::ui
