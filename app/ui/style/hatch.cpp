#include "app/ui/style/hatch.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cmath>

#include "app/chart/plot_paint.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui::Hatch {
namespace {

// The hatching as a brush: 45-degree lines rising to the right, 4 points
// apart across the lines, in ink at 0.35, 1.2 wide. The tile holds three
// lines in 17 pixels (5.667 along x where the lines lie 5.656 apart, a
// drift of a pixel in 500), so a hatch is one textured fill, not a clip
// and a stroke per line.
const QBrush& HatchBrush() {
  static const QBrush brush = [] {
    constexpr int kTile = 17;
    QImage tile(kTile, kTile, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = Colour(kit::PlotPaint::palette().ink);
    ink.setAlphaF(0.35f);
    QPen pen(ink, 1.2);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // Lines x + y = c for every c a third of the tile apart, drawn past
    // the tile's edges so that tiles join without a seam.
    for (int k = -3; k <= 9; ++k) {
      const double c = k * kTile / 3.0;
      painter.drawLine(QPointF(c + 2, -2), QPointF(c - kTile - 2, kTile + 2));
    }
    painter.end();
    return QBrush(tile);
  }();
  return brush;
}

}  // namespace

void fill(QPainter& painter, const QPainterPath& shape) {
  const QRectF box = shape.boundingRect();
  if (box.isEmpty()) return;
  for (const double v : {box.left(), box.right(), box.top(), box.bottom()}) {
    if (!std::isfinite(v)) return;
  }
  // The lines through the box's corner, as the tile lays them from there.
  QBrush brush = HatchBrush();
  brush.setTransform(QTransform::fromTranslate(box.left(), box.top()));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(shape, brush);
  painter.restore();
}

}  // namespace brevane::ui::Hatch
