// What the parts of a frame cover on the canvas, so that a repaint of one
// region (the hover moving from item to item) draws only what reaches it.
// Every rectangle errs on the large side: an item left out of a repaint
// that touches the region would leave a hole.
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/ui/chart/plot.h"

namespace brevane::ui {
namespace {

// A pen of width 1 reaches half a pixel past the outline and antialiasing
// one more; cubic arcs stray a little off their circle.
constexpr double kEdge = 2;

struct Box {
  double x0 = std::numeric_limits<double>::infinity();
  double y0 = x0;
  double x1 = -x0;
  double y1 = -x0;
  void add(double x, double y) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  // Points that are not finite are left out, as the painted paths do.
  void add(const std::vector<kit::Point>& points) {
    for (const kit::Point& p : points) {
      if (std::isfinite(p.x) && std::isfinite(p.y)) add(p.x, p.y);
    }
  }
  QRectF rect() const {
    if (!(x0 <= x1 && y0 <= y1)) return {};
    return QRectF(QPointF(x0, y0), QPointF(x1, y1))
        .adjusted(-kEdge, -kEdge, kEdge, kEdge);
  }
};

// The box of a ring sector: its four corners and the points of the outer
// arc at the quarter turns it passes.
Box WedgeBox(const kit::Wedge& w) {
  Box box;
  const double span = std::min(w.a1 - w.a0, 2 * std::numbers::pi);
  for (double r : {w.r0, w.r1}) {
    box.add(w.cx + r * std::cos(w.a0), w.cy + r * std::sin(w.a0));
    box.add(w.cx + r * std::cos(w.a0 + span), w.cy + r * std::sin(w.a0 + span));
  }
  const double quarter = std::numbers::pi / 2;
  // A full turn passes at most five quarter marks; counting them keeps
  // the loop bounded where angles are too large to step.
  const double first = std::ceil(w.a0 / quarter);
  for (int k = 0; k < 5; ++k) {
    const double a = (first + k) * quarter;
    if (a > w.a0 + span) break;
    box.add(w.cx + w.r1 * std::cos(a), w.cy + w.r1 * std::sin(a));
  }
  return box;
}

}  // namespace

QRectF Plot::bounds(const model::DrawItem& item) {
  Box box;
  if (item.shape) {
    if (const auto* r = item.shape->asRect()) {
      box.add(r->x0, r->y0);
      box.add(r->x1, r->y1);
    } else {
      const kit::Wedge& w = *item.shape->asWedge();
      // Geometry that is not finite paints nothing: an empty box.
      if (!std::isfinite(w.a0) || !std::isfinite(w.a1) || !(w.a0 < w.a1) ||
          !(w.r0 < w.r1)) {
        return {};
      }
      box = WedgeBox(w);
    }
  } else {
    box.add(item.pts);
  }
  // The bands of a shape are cut from it; those of a polygon are drawn
  // from their own points.
  if (!item.shape) {
    for (const model::Overlay& overlay : item.overlays) box.add(overlay.pts);
  }
  if (item.freed) box.add(*item.freed);
  return box.rect();
}

std::optional<QRectF> Plot::hoverArea() {
  const std::optional<std::string>& hover = model_.hoverID();
  if (!hover) return std::nullopt;
  QRectF area;
  for (const model::DrawItem& item : frame_.items) {
    if (item.id == *hover) area = area.united(bounds(item));
  }
  if (std::optional<Note> shown = note()) {
    area = area.united(shown->box.adjusted(-kEdge, -kEdge, kEdge, kEdge));
    area = area.united(shown->leader.controlPointRect().adjusted(-kEdge, -kEdge,
                                                                 kEdge, kEdge));
  }
  if (area.isEmpty()) return std::nullopt;
  return area;
}

std::optional<QRectF> Plot::hoverAreaAhead(model::AppModel& model, QSizeF size,
                                           bool focused) {
  const std::optional<std::string>& id = model.hoverID();
  const kit::Instrument::Layout* now = model.layout(size);
  if (!id || !now) return std::nullopt;
  // The hovered item alone, as the next frame will hold it.
  model::DrawFrame probe;
  probe.layout.mode = now->mode;
  probe.layout.center = now->center;
  probe.layout.r0 = now->r0;
  probe.layout.R = now->R;
  model::DrawItem item;
  item.id = *id;
  item.patch = now->geom(*id);
  item.shape = item.patch;
  item.rel = now->depth(*id);
  const kit::Instrument::Layout* still = model.restingLayout(size);
  item.resting = still ? still->geom(*id) : item.patch;
  probe.items.push_back(std::move(item));
  return Plot(model, probe, size, focused).hoverArea();
}

}  // namespace brevane::ui
