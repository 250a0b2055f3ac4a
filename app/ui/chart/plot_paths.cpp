// The outlines Plot fills and strokes, and the hatching of shared and
// unaccounted space.
#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/chart/plot_paint.h"
#include "app/chart/tokens.h"
#include "app/ui/chart/plot.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/hatch.h"

namespace brevane::ui {
namespace {

bool Finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(),
                     [](double v) { return std::isfinite(v); });
}

// The arc at radius r from angle a to b as cubic pieces of at most a
// quarter turn over two, continuing the path's current point.
void Arc(QPainterPath& path, double cx, double cy, double r, double a,
         double b) {
  // A span over a full turn draws the same circle; capping it keeps the
  // number of pieces small whatever the angles are.
  const double span =
      std::clamp(b - a, -2 * std::numbers::pi, 2 * std::numbers::pi);
  const int n = std::max(
      1, static_cast<int>(std::ceil(std::abs(span) / (std::numbers::pi / 4))));
  const double step = span / n;
  for (int i = 0; i < n; ++i) {
    const double alpha = a + step * i, beta = alpha + step;
    const double k = r * 4.0 / 3.0 * std::tan((beta - alpha) / 4);
    path.cubicTo(cx + r * std::cos(alpha) - k * std::sin(alpha),
                 cy + r * std::sin(alpha) + k * std::cos(alpha),
                 cx + r * std::cos(beta) + k * std::sin(beta),
                 cy + r * std::sin(beta) - k * std::cos(beta),
                 cx + r * std::cos(beta), cy + r * std::sin(beta));
  }
}

}  // namespace

QPainterPath Plot::exactPath(const kit::Patch& patch) {
  QPainterPath path;
  if (const auto* r = patch.asRect()) {
    if (!Finite({r->x0, r->x1, r->y0, r->y1})) return path;
    path.addRect(std::min(r->x0, r->x1), std::min(r->y0, r->y1),
                 std::abs(r->x1 - r->x0), std::abs(r->y1 - r->y0));
    return path;
  }
  const kit::Wedge& w = *patch.asWedge();
  if (!Finite({w.cx, w.cy, w.a0, w.a1, w.r0, w.r1})) return path;
  if (!(w.r0 < w.r1) || !(w.a0 < w.a1)) return path;
  path.moveTo(w.cx + w.r1 * std::cos(w.a0), w.cy + w.r1 * std::sin(w.a0));
  Arc(path, w.cx, w.cy, w.r1, w.a0, w.a1);
  if (w.r0 > 0) {
    path.lineTo(w.cx + w.r0 * std::cos(w.a1), w.cy + w.r0 * std::sin(w.a1));
    Arc(path, w.cx, w.cy, w.r0, w.a1, w.a0);
  } else {
    path.lineTo(w.cx, w.cy);
  }
  path.closeSubpath();
  return path;
}

QPainterPath Plot::path(const std::vector<kit::Point>& points) {
  QPainterPath path;
  bool first = true;
  for (const kit::Point& p : points) {
    // A point that is not finite would make the whole path unpaintable.
    if (!Finite({p.x, p.y})) continue;
    if (first) {
      path.moveTo(p.x, p.y);
      first = false;
    } else {
      path.lineTo(p.x, p.y);
    }
  }
  if (!first) path.closeSubpath();
  return path;
}

void Plot::hatch(QPainter& painter, const QPainterPath& shape) {
  Hatch::fill(painter, shape);
}

}  // namespace brevane::ui
