/*
 * Draws a PigShape in two stages: PigPath turns one part into a path, and DrawPig fills and
 * strokes those paths, then cuts the holes. PigLayer gives DrawPig a transparent image of its own,
 * so the cutting touches no other picture. The order inside DrawPig matters, since a hole cut
 * before the body would be painted over.
 */
#include "app/ui/pig/pig_paint.h"

#include <QImage>
#include <type_traits>

namespace brevane::ui {

namespace PigPart = kit::PigPart;

// Builds the path by the part's type. The last branch takes whatever type remains as a line from
// (x, y) by (dx, dy), so a new type without those fields fails to compile here.
QPainterPath PigPath(const kit::PigPathPart& part) {
  QPainterPath p;
  std::visit(
      [&p](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, PigPart::Ellipse>) {
          p.addEllipse(QRectF(v.cx - v.rx, v.cy - v.ry, 2 * v.rx, 2 * v.ry));
        } else if constexpr (std::is_same_v<T, PigPart::RoundRect>) {
          const double k = kit::RoundRectRadius(v);
          // Clockwise from the top left, with the sharp corner as the control point of its curve.
          p.moveTo(v.x0 + k, v.y0);
          p.lineTo(v.x1 - k, v.y0);
          p.quadTo(v.x1, v.y0, v.x1, v.y0 + k);
          p.lineTo(v.x1, v.y1 - k);
          p.quadTo(v.x1, v.y1, v.x1 - k, v.y1);
          p.lineTo(v.x0 + k, v.y1);
          p.quadTo(v.x0, v.y1, v.x0, v.y1 - k);
          p.lineTo(v.x0, v.y0 + k);
          p.quadTo(v.x0, v.y0, v.x0 + k, v.y0);
          p.closeSubpath();
        } else if constexpr (std::is_same_v<T, PigPart::Ear>) {
          p.moveTo(v.hx - 2.6, v.hy - 3.4);
          p.quadTo(v.hx - 1.8, v.hy - 7.8, v.hx + 0.9, v.hy - 7.6);
          p.quadTo(v.hx + 0.4, v.hy - 5.4, v.hx + 1, v.hy - 3.9);
          p.closeSubpath();
        } else if constexpr (std::is_same_v<T, PigPart::Tail>) {
          p.moveTo(v.x, v.y);
          for (const kit::CurlSegment& s : kit::kCurl) {
            // A segment's points are relative to the end of the one before, so the position is
            // read before the curve is added.
            const QPointF at = p.currentPosition();
            p.cubicTo(at + QPointF(s.c1x, s.c1y), at + QPointF(s.c2x, s.c2y),
                      at + QPointF(s.ex, s.ey));
          }
        } else if constexpr (std::is_same_v<T, PigPart::Belt>) {
          p.moveTo(v.x, v.y0);
          p.quadTo(v.cx, v.cy, v.x, v.y1);
        } else {
          p.moveTo(v.x, v.y);
          p.lineTo(v.x + v.dx, v.y + v.dy);
        }
      },
      part);
  return p;
}

void DrawPig(QPainter& painter, const kit::PigShape& shape,
             const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QBrush brush(colour);
  const auto strokePen = [&](double width) {
    QPen pen(brush, width, Qt::SolidLine, Qt::RoundCap,
             painter.pen().joinStyle());
    return pen;
  };
  for (const auto& part : shape.fill) {
    QPainterPath path = PigPath(part);
    // The default odd-even rule would leave holes where a path overlaps itself.
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, brush);
  }
  for (const auto& s : shape.stroke)
    painter.strokePath(PigPath(s.path), strokePen(s.width));
  // Clear makes covered pixels transparent whatever the brush's colour. It stays on until
  // restore(), so ink can't be drawn after this.
  painter.setCompositionMode(QPainter::CompositionMode_Clear);
  for (const auto& part : shape.holes) painter.fillPath(PigPath(part), brush);
  for (const auto& s : shape.holeStrokes) {
    // Qt draws a pen of width 0 as a one-pixel line, so a crease of no width has to be skipped.
    if (s.width > 0) painter.strokePath(PigPath(s.path), strokePen(s.width));
  }
  painter.restore();
}

QImage PigLayer(const kit::PigShape& shape, const QColor& colour, QSize px) {
  // An image of 360 x 280 gives a factor of 10 on both axes.
  return PigLayer(shape, colour, px,
                  QTransform::fromScale(px.width() / kit::Pig::kBoxWidth,
                                        px.height() / kit::Pig::kBoxHeight));
}

QImage PigLayer(const kit::PigShape& shape, const QColor& colour, QSize px,
                const QTransform& boxToPixels) {
  QImage layer(px, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  QPainter painter(&layer);
  painter.setTransform(boxToPixels);
  DrawPig(painter, shape, colour);
  return layer;
}

}  // namespace brevane::ui
