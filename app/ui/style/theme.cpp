/*
 * Converts each dark token to a colour on the first call and keeps it for the rest of the program,
 * so callers get a reference to one shared object.
 */
#include "app/ui/style/theme.h"

#include "app/chart/tokens.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui::Theme {
namespace {

// opacity runs from 0 to 1 and replaces the alpha that Colour gave.
QColor WithOpacity(const kit::RGB& rgb, double opacity) {
  QColor colour = Colour(rgb);
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

}  // namespace

const QColor& background() {
  static const QColor colour = Colour(kit::Tokens::dark.bg);
  return colour;
}

const QColor& text() {
  static const QColor colour = Colour(kit::Tokens::dark.ink);
  return colour;
}

const QColor& dim() {
  static const QColor colour = Colour(kit::Tokens::dark.ink2);
  return colour;
}

const QColor& faint() {
  static const QColor colour =
      WithOpacity(kit::Tokens::dark.ink2, kit::Tokens::faintInk);
  return colour;
}

}  // namespace brevane::ui::Theme
