/*
 * Paints one legend swatch, clipped to a rounded rectangle. The mark picks the fill and whether
 * the mark itself is written on top; an unknown mark gets the plain fill without text.
 */
#include "app/ui/style/legend_swatch.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui::LegendSwatch {
namespace {

constexpr double kSwatchRadius = 1.5;

QColor Faded(const kit::RGB& rgb, double opacity) {
  QColor colour = Colour(rgb);
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

void Hatch(QPainter& painter, const QRectF& box,
           const kit::Tokens::Palette& t) {
  painter.fillRect(box, Colour(t.size[2]));
  painter.setPen(QPen(Faded(t.ink, 0.7), 0.75));
  const double w = box.width(), h = box.height();
  // Each line leans right by h over the box's height, so starting at -h also covers the top-left
  // corner. In a 12 by 10 box x runs from -10 to 11, eight lines; their ends overshoot and draw's
  // clip cuts them off.
  for (double x = -h; x < w; x += 3) {
    painter.drawLine(QPointF(box.left() + x, box.top() + h),
                     QPointF(box.left() + x + h, box.top()));
  }
}

}  // namespace

void draw(QPainter& painter, QPointF origin, std::string_view mark,
          const kit::Tokens::Palette& t) {
  const QRectF box(origin, QSizeF(kWidth, kHeight));
  QPainterPath shape;
  shape.addRoundedRect(box, kSwatchRadius, kSwatchRadius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(shape);
  QColor fill = Colour(t.size[2]);
  bool marked = true;
  if (mark == "\u25B2") {
    fill = Colour(t.signal);
  } else if (mark == "\u25BC") {
    fill = Faded(t.shrink, 0.85);
  } else if (mark == "\u2248") {
    fill = Faded(t.ink2, 0.55);
  } else {
    // The hatched mark lands here too, so no text covers its lines.
    marked = false;
  }
  if (mark == "\u25A8") {
    Hatch(painter, box, t);
  } else {
    painter.fillPath(shape, fill);
  }
  if (marked) {
    painter.setFont(Fonts::sans(7, Fonts::Weight::bold));
    painter.setPen(Colour(t.bg));
    painter.drawText(box, Qt::AlignCenter, Q(mark));
  }
  painter.restore();
}

}  // namespace brevane::ui::LegendSwatch
