// The shapes of the disk picture, in points with y growing downward; angles
// in radians from the positive x axis, clockwise on screen (-pi/2 is 12
// o'clock). A patch is a rectangle (flame, blocks) or a ring sector
// (rings); morphs between layouts interpolate outlines point by point.
#pragma once

#include <optional>
#include <variant>
#include <vector>

namespace brevane::kit {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

namespace Instrument {
struct Rect {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
}  // namespace Instrument

struct Wedge {
  double cx = 0, cy = 0, a0 = 0, a1 = 0, r0 = 0, r1 = 0;
  friend bool operator==(const Wedge&, const Wedge&) = default;
};

struct Patch {
  std::variant<Instrument::Rect, Wedge> shape;

  static Patch rect(double x0, double x1, double y0, double y1) {
    return {Instrument::Rect{x0, x1, y0, y1}};
  }
  static Patch wedge(double cx, double cy, double a0, double a1, double r0,
                     double r1) {
    return {Wedge{cx, cy, a0, a1, r0, r1}};
  }
  bool isRect() const { return shape.index() == 0; }
  const Instrument::Rect* asRect() const {
    return std::get_if<Instrument::Rect>(&shape);
  }
  const Wedge* asWedge() const { return std::get_if<Wedge>(&shape); }

  // The point at fraction u along the first axis (x, or the angle) and v
  // along the second (y, or the radius).
  Point at(double u, double v) const;
  // The hit test; rectangle edges included, a wedge's outer radius not.
  bool contains(double x, double y) const;
  // f of the way towards other; nothing when the shapes differ in kind.
  std::optional<Patch> toward(const Patch& other, double f) const;
  // The slice between u0 and u1 along the first axis.
  Patch part(double u0, double u1) const;

  friend bool operator==(const Patch&, const Patch&) = default;
};

namespace Instrument {
// 4n points around the slice of the patch between fractions a and b: the
// top edge (inner arc), the right edge, the bottom edge (outer arc)
// backwards and the left edge upwards, n points each.
std::vector<Point> outline(const Patch& patch, int n, double a, double b);
// p + (q - p) * f point by point, as many as the shorter list holds.
std::vector<Point> mix(const std::vector<Point>& p, const std::vector<Point>& q,
                       double f);
}  // namespace Instrument

}  // namespace brevane::kit
