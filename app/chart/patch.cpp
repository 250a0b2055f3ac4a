#include "app/chart/patch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

namespace brevane::kit {
namespace {

double lerp(double from, double to, double f) { return from + (to - from) * f; }

}  // namespace

Point Patch::at(double u, double v) const {
  if (const auto* r = asRect()) {
    return {lerp(r->x0, r->x1, u), lerp(r->y0, r->y1, v)};
  }
  const Wedge& w = std::get<Wedge>(shape);
  double angle = lerp(w.a0, w.a1, u);
  double radius = lerp(w.r0, w.r1, v);
  return {w.cx + radius * std::cos(angle), w.cy + radius * std::sin(angle)};
}

bool Patch::contains(double x, double y) const {
  if (const auto* r = asRect()) {
    return std::min(r->x0, r->x1) <= x && x <= std::max(r->x0, r->x1) &&
           std::min(r->y0, r->y1) <= y && y <= std::max(r->y0, r->y1);
  }
  const Wedge& w = std::get<Wedge>(shape);
  const double d = std::hypot(x - w.cx, y - w.cy);
  if (!(w.r0 <= d && d < w.r1) || !(w.a0 < w.a1)) return false;
  constexpr double kTurn = 2 * std::numbers::pi;
  if (w.a1 - w.a0 >= kTurn - 1e-9) return true;
  double o = std::fmod(std::atan2(y - w.cy, x - w.cx) - w.a0, kTurn);
  if (o < 0) o += kTurn;
  return o < w.a1 - w.a0;
}

std::optional<Patch> Patch::toward(const Patch& other, double f) const {
  const auto* r = asRect();
  const auto* s = other.asRect();
  if (r != nullptr && s != nullptr) {
    return rect(lerp(r->x0, s->x0, f), lerp(r->x1, s->x1, f),
                lerp(r->y0, s->y0, f), lerp(r->y1, s->y1, f));
  }
  const auto* w = asWedge();
  const auto* v = other.asWedge();
  if (w != nullptr && v != nullptr) {
    return wedge(lerp(w->cx, v->cx, f), lerp(w->cy, v->cy, f),
                 lerp(w->a0, v->a0, f), lerp(w->a1, v->a1, f),
                 lerp(w->r0, v->r0, f), lerp(w->r1, v->r1, f));
  }
  return std::nullopt;
}

Patch Patch::part(double u0, double u1) const {
  if (const auto* r = asRect()) {
    return rect(lerp(r->x0, r->x1, u0), lerp(r->x0, r->x1, u1), r->y0, r->y1);
  }
  Wedge w = std::get<Wedge>(shape);
  const double a0 = w.a0;
  w.a0 = lerp(a0, w.a1, u0);
  w.a1 = lerp(a0, w.a1, u1);
  return {w};
}

namespace Instrument {

namespace {

constexpr int kMostStops = 64;

// An outline visits n + 1 stops along the first axis: the top edge walks
// them forwards, the bottom edge backwards and each side holds one. Each
// stop's x (or cosine and sine of its angle) is worked out once: a frame
// draws thousands of outlines, and that was most of their cost.
template <class Stop, class Place>
std::vector<Point> walk(int n, double a, double b, Stop stop, Place place) {
  // The last stop apart, so that the others are worked out side by side.
  std::array<decltype(stop(0.0)), kMostStops + 1> stops;
  for (int k = 0; k < n; ++k) stops[k] = stop(a + (b - a) * k / n);
  stops[n] = stop(b);
  // The sides' steps, i / n, likewise once.
  std::array<double, kMostStops> steps;
  for (int i = 0; i < n; ++i) steps[i] = double(i) / n;
  // Written into bytes on the stack and copied out at once: a vector sized
  // first cleared every point before it was written, and checking the
  // room at every point cost as much as placing it.
  alignas(Point) std::byte room[4 * kMostStops * sizeof(Point)];
  Point* const first = reinterpret_cast<Point*>(room);
  Point* to = first;
  for (int i = 0; i < n; ++i) *to++ = place(stops[i], 0.0);
  for (int i = 0; i < n; ++i) *to++ = place(stops[n], steps[i]);
  for (int i = 0; i < n; ++i) *to++ = place(stops[n - i], 1.0);
  for (int i = 0; i < n; ++i) *to++ = place(stops[0], 1 - steps[i]);
  return std::vector<Point>(first, to);
}

}  // namespace

std::vector<Point> outline(const Patch& patch, int n, double a, double b) {
  if (n <= 0) return {};
  if (n <= kMostStops) {
    // The shapes are copied: read through a reference, every point
    // written might have changed them, and each was read again per point.
    if (const Rect* shape = patch.asRect()) {
      const Rect r = *shape;
      return walk(
          n, a, b, [r](double u) { return lerp(r.x0, r.x1, u); },
          [r](double x, double v) {
            return Point{x, lerp(r.y0, r.y1, v)};
          });
    }
    const Wedge w = *patch.asWedge();
    return walk(
        n, a, b,
        [w](double u) {
          const double angle = lerp(w.a0, w.a1, u);
          return std::pair{std::cos(angle), std::sin(angle)};
        },
        [w](std::pair<double, double> cs, double v) {
          const double radius = lerp(w.r0, w.r1, v);
          return Point{w.cx + radius * cs.first, w.cy + radius * cs.second};
        });
  }
  std::vector<Point> out;
  out.reserve(4 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    out.push_back(patch.at(a + (b - a) * i / n, 0));
  }
  for (int i = 0; i < n; ++i) out.push_back(patch.at(b, double(i) / n));
  for (int i = 0; i < n; ++i) {
    out.push_back(patch.at(b + (a - b) * i / n, 1));
  }
  for (int i = 0; i < n; ++i) out.push_back(patch.at(a, 1 - double(i) / n));
  return out;
}

std::vector<Point> mix(const std::vector<Point>& p, const std::vector<Point>& q,
                       double f) {
  std::vector<Point> out(std::min(p.size(), q.size()));
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = {lerp(p[i].x, q[i].x, f), lerp(p[i].y, q[i].y, f)};
  }
  return out;
}

}  // namespace Instrument
}  // namespace brevane::kit
