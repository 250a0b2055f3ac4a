/*
 * Turns a palette and the primary flag into a style sheet for an ordinary QPushButton. The colours
 * are written into the sheet as text when the button is made, so a later change of palette does
 * not reach it.
 */
#include "ui/panel_button_stand_in.h"

#include "ui/app_palette.h"
#include "ui/fonts.h"
#include "ui/plain_text.h"

namespace brevane::ui {
namespace {

// Only the opacity argument sets the alpha; the colour's own alpha is dropped.
QString Css(const QColor& colour, double opacity = 1) {
  return QString("rgba(%1,%2,%3,%4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(opacity);
}

}  // namespace

QPushButton* PanelButtonStandIn(const QString& title,
                                const kit::Tokens::Palette& t, bool primary,
                                QWidget* parent) {
  auto* button = new QPushButton(PlainTitle(title), parent);
  button->setFont(Fonts::sans(12, Fonts::Weight::medium));
  const QColor label = Colour(primary ? t.bg : t.ink);
  const QColor stroke = Colour(primary ? t.ink : t.rule);
  const QString fill = primary ? Css(Colour(t.ink)) : "transparent";
  const QString pressedFill = primary ? Css(Colour(t.ink), 0.7) : "transparent";
  // One arg() call fills %1 to %6 in order. A button that is not primary stays clear when pressed,
  // so only its label and border fade.
  button->setStyleSheet(
      QString("QPushButton { color: %1; background: %2; border: 1px solid %3;"
              " border-radius: 2px; padding: 5px 8px; }"
              "QPushButton:pressed { color: %4; background: %5;"
              " border-color: %6; }")
          .arg(Css(label), fill, Css(stroke), Css(label, 0.7), pressedFill,
               Css(stroke, 0.7)));
  return button;
}

}  // namespace brevane::ui
