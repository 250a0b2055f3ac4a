/*
 * Turns the colour tokens into Qt colours and into the application's look. ApplyAppearance
 * installs the Fusion style and the palette from PaletteFor, which picks a token set through
 * TokensFor and converts its entries with Colour. Nothing is cached here, so each call builds a
 * new palette.
 */
#include "app/ui/style/app_palette.h"

#include <QApplication>
#include <QStyleFactory>
#include <cmath>

namespace brevane::ui {

QColor Colour(const kit::RGB& rgb) {
  return QColor::fromRgb(static_cast<int>(std::lround(rgb.r * 255)),
                         static_cast<int>(std::lround(rgb.g * 255)),
                         static_cast<int>(std::lround(rgb.b * 255)));
}

// Hands out the token set itself by reference; whatever isn't light gets dark.
const kit::Tokens::Palette& TokensFor(Appearance appearance) {
  return appearance == Appearance::light ? kit::Tokens::light
                                         : kit::Tokens::dark;
}

QPalette PaletteFor(Appearance appearance) {
  const kit::Tokens::Palette& t = TokensFor(appearance);
  QPalette p;
  const QColor bg = Colour(t.bg), surface = Colour(t.surface),
               rule = Colour(t.rule), ink = Colour(t.ink),
               ink2 = Colour(t.ink2), signal = Colour(t.signal);
  // Active and Inactive get the same colours, so a window doesn't change its look when it loses
  // activation.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Window, bg);
    p.setColor(g, QPalette::WindowText, ink);
    p.setColor(g, QPalette::Base, surface);
    p.setColor(g, QPalette::AlternateBase, bg);
    p.setColor(g, QPalette::Text, ink);
    p.setColor(g, QPalette::Button, surface);
    p.setColor(g, QPalette::ButtonText, ink);
    p.setColor(g, QPalette::ToolTipBase, surface);
    p.setColor(g, QPalette::ToolTipText, ink);
    p.setColor(g, QPalette::PlaceholderText, ink2);
    p.setColor(g, QPalette::Highlight, signal);
    p.setColor(g, QPalette::HighlightedText, bg);
    p.setColor(g, QPalette::Mid, rule);
    p.setColor(g, QPalette::Dark, rule);
    p.setColor(g, QPalette::Light, surface);
    p.setColor(g, QPalette::Link, signal);
  }
  // Disabled texts take the secondary ink, while the grounds set below stay as they are when
  // enabled.
  for (QPalette::ColorRole r :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, r, ink2);
  }
  p.setColor(QPalette::Disabled, QPalette::Window, bg);
  p.setColor(QPalette::Disabled, QPalette::Base, surface);
  p.setColor(QPalette::Disabled, QPalette::Button, surface);
  return p;
}

void ApplyAppearance(Appearance appearance) {
  // QApplication takes ownership of the style created here.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(PaletteFor(appearance));
}

}  // namespace brevane::ui
