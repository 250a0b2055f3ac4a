// The ring trace's measures of shapes: outlines as points, the chart's
// stroke, the distance to a wedge's outline and the exact owner of a
// point.
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/trace/ring_trace.h"

namespace brevane::ui::RingTrace {
namespace {

constexpr double kTurn = 2 * std::numbers::pi;
// A wedge at least this wide is a full ring: 2π less 1e-9, so a ring whose
// span lost a little to rounding still counts.
constexpr double kFullRing = 6.283185306179586;

bool FullRing(const Wedge& w) { return w.a1 - w.a0 >= kFullRing; }

// The angle of (x, y) past a0, in [0, 2π).
double PastStart(const Wedge& w, double x, double y) {
  double o = std::fmod(std::atan2(y - w.cy, x - w.cx) - w.a0, kTurn);
  if (o < 0) o += kTurn;
  return o;
}

kit::Point At(const Wedge& w, double angle, double r) {
  return {w.cx + r * std::cos(angle), w.cy + r * std::sin(angle)};
}

double Distance(kit::Point p, double x, double y) {
  return std::hypot(p.x - x, p.y - y);
}

// Distance from (x, y) to the segment p–q; a segment of no length counts
// from p.
double SegmentDistance(kit::Point p, kit::Point q, double x, double y) {
  const double dx = q.x - p.x;
  const double dy = q.y - p.y;
  const double len2 = dx * dx + dy * dy;
  if (len2 == 0) return Distance(p, x, y);
  const double f =
      std::clamp(((x - p.x) * dx + (y - p.y) * dy) / len2, 0.0, 1.0);
  return Distance({p.x + f * dx, p.y + f * dy}, x, y);
}

void AddLine(std::vector<kit::Point>& out, QPointF a, QPointF b) {
  for (int i = 0; i <= 16; ++i) {
    const double t = i / 16.0;
    out.push_back({a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t});
  }
}

void AddCubic(std::vector<kit::Point>& out, QPointF p0, QPointF c1, QPointF c2,
              QPointF p1) {
  for (int i = 0; i <= 32; ++i) {
    const double t = i / 32.0;
    const double u = 1 - t;
    const double a = u * u * u;
    const double b = 3 * t * u * u;
    const double c = 3 * t * t * u;
    const double d = t * t * t;
    out.push_back({a * p0.x() + b * c1.x() + c * c2.x() + d * p1.x(),
                   a * p0.y() + b * c1.y() + c * c2.y() + d * p1.y()});
  }
}

}  // namespace

std::vector<kit::Point> samples(const QPainterPath& path) {
  // Qt keeps no quadratics (quadTo is stored as a cubic) and writes a close
  // as a line back to the subpath's start.
  std::vector<kit::Point> out;
  QPointF current;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        current = e;
        break;
      case QPainterPath::LineToElement:
        AddLine(out, current, e);
        current = e;
        break;
      case QPainterPath::CurveToElement:
        if (i + 2 < path.elementCount()) {
          const QPointF c2 = path.elementAt(i + 1);
          const QPointF end = path.elementAt(i + 2);
          AddCubic(out, current, e, c2, end);
          current = end;
        }
        i += 2;
        break;
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  return out;
}

QPainterPath stroke(const QPainterPath& path) {
  // SvgMiterJoin bevels a join whose mitre would pass the limit; MiterJoin
  // would clip it at limit × width instead.
  QPainterPathStroker stroker;
  stroker.setWidth(1);
  stroker.setCapStyle(Qt::FlatCap);
  stroker.setJoinStyle(Qt::SvgMiterJoin);
  stroker.setMiterLimit(10);
  return stroker.createStroke(path);
}

double boundaryDistance(const Wedge& w, double x, double y) {
  const double d = std::hypot(x - w.cx, y - w.cy);
  const bool inSpan = FullRing(w) || PastStart(w, x, y) <= w.a1 - w.a0;
  double outer = 0;
  double inner = 0;
  if (inSpan) {
    outer = std::abs(d - w.r1);
    inner = std::abs(d - w.r0);
  } else {
    outer = std::min(Distance(At(w, w.a0, w.r1), x, y),
                     Distance(At(w, w.a1, w.r1), x, y));
    inner = std::min(Distance(At(w, w.a0, w.r0), x, y),
                     Distance(At(w, w.a1, w.r0), x, y));
  }
  // The radial edges count for a full ring too: its outline has a seam.
  const double start =
      SegmentDistance(At(w, w.a0, w.r0), At(w, w.a0, w.r1), x, y);
  const double end =
      SegmentDistance(At(w, w.a1, w.r0), At(w, w.a1, w.r1), x, y);
  return std::min({outer, inner, start, end});
}

std::optional<std::string> owner(const model::DrawFrame& frame, double x,
                                 double y) {
  for (auto it = frame.items.rbegin(); it != frame.items.rend(); ++it) {
    const Wedge* w = (frame.steady ? it->resting : it->patch).asWedge();
    if (w == nullptr) continue;
    const double d = std::hypot(x - w->cx, y - w->cy);
    if (!(w->r0 <= d && d < w->r1)) continue;
    if (FullRing(*w) || PastStart(*w, x, y) < w->a1 - w->a0) return it->id;
  }
  return std::nullopt;
}

}  // namespace brevane::ui::RingTrace
