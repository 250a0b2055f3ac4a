/*
 * Paints a widget as one filled, outlined rounded rectangle.
 */
#include "app/ui/style/surface_box.h"

#include <QPainter>

#include "app/ui/style/app_palette.h"

namespace brevane::ui {

SurfaceBox::SurfaceBox(kit::Tokens::Palette t, QWidget* parent)
    : QWidget(parent), t_(t) {}

void SurfaceBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Colour(t_.surface));
  painter.setPen(QPen(Colour(t_.rule), 1));
  // Half a pixel in, the 1 px stroke covers whole pixels: a width of 100 runs from 0.5 to 99.5.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

}  // namespace brevane::ui
