/*
 * Draws the pig as a grid of filled and empty cells and turns a disk's fullness into the pose to
 * draw. grid derives the measurements (Parts), then the curves (Shapes), then a Scene, and asks
 * Hit about the centre of each cell within reach. Each centre is carried backwards through the
 * pose's turn and scale, so Hit works on an upright pig in pig units. Afterwards the eye and
 * nostril are cut out by hand and the figure is lowered to the last row; that order matters,
 * because the cut positions are computed for the unshifted grid.
 */
#include "app/chart/voxel_pig.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/chart/pig.h"

namespace brevane::kit::VoxelPig {
namespace {

struct Point {
  double x, y;
};

double Lerp(double a, double b, double f) { return a + (b - a) * f; }

// The negated comparison sends NaN to 0.
double Clamp01(double v) { return !(v > 0) ? 0 : (v > 1 ? 1 : v); }

// The body at one fatness, with the flat pig's formulas.
struct Parts {
  double cx = 16.5, cy, rx, ry, hr, hx, hy, legTop;
  std::array<double, 4> legX;
  Point tail, earPivot;
  double bx, belt, strain;

  explicit Parts(double fatness) {
    const double f = Clamp01(fatness);
    rx = Lerp(8.6, 12.6, f);
    ry = Lerp(5.4, 9.0, f);
    // Keeps the underside of the belly above the feet at 26: it is 17.6 + 5.4 = 23 at fatness 0
    // and 16.4 + 9 = 25.4 at fatness 1.
    cy = ((Lerp(-4.4, -2.0, f) + 26) - ry) + 1.4;
    hr = Lerp(4.5, 4.9, f);
    hx = 16.5 + 0.82 * rx;
    hy = cy - 0.38 * ry;
    legTop = cy + 0.45 * ry;
    const double back = 16.5 - 0.62 * rx, front = 16.5 + 0.4 * rx;
    // These are centre lines. A leg is 2.3 wide, so 2.9 between the two of a pair leaves a gap of
    // 0.6.
    legX = {back, back + 2.9, front, front + 2.9};
    tail = {(16.5 - rx) + 0.5, cy - 0.15 * ry};
    earPivot = {hx - 0.8, hy - 3.6};
    bx = 16.5 + 0.12 * rx;
    // Here belt is the width of the crease and strain the length factor of the marks; 0 means
    // there is none, and Shapes then leaves their lists empty.
    belt = f > 0.62 ? 0.9 * std::min((f - 0.62) / 0.1, 1.0) : 0;
    strain = f > 0.75 ? std::min((f - 0.75) / 0.2, 1.0) : 0;
  }
};

// Each curve is sampled at nine points; a curve that follows another
// repeats the point they share.
constexpr int kSamples = 9;

void Quad(std::vector<Point>& out, Point a, Point c, Point b) {
  for (int i = 0; i < kSamples; ++i) {
    // The divisor is kSamples - 1, so t reaches exactly 0 and 1 and the curve includes both its
    // ends. Change the two together.
    const double t = i / 8.0, u = 1 - t;
    out.push_back({u * u * a.x + 2 * u * t * c.x + t * t * b.x,
                   u * u * a.y + 2 * u * t * c.y + t * t * b.y});
  }
}

void Cubic(std::vector<Point>& out, Point a, Point c1, Point c2, Point b) {
  for (int i = 0; i < kSamples; ++i) {
    const double t = i / 8.0, u = 1 - t;
    const double k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t,
                 k3 = t * t * t;
    out.push_back({k0 * a.x + k1 * c1.x + k2 * c2.x + k3 * b.x,
                   k0 * a.y + k1 * c1.y + k2 * c2.y + k3 * b.y});
  }
}

// The curved parts as point lists.
struct Shapes {
  std::vector<Point> ear, tail, belt;
  std::vector<std::array<Point, 2>> strain;

  explicit Shapes(const Parts& p) {
    const double hx = p.hx, hy = p.hy;
    Quad(ear, {hx - 2.6, hy - 3.4}, {hx - 1.8, hy - 7.8}, {hx + 0.9, hy - 7.6});
    // Starts where the first curve ended. The side back to the ear's first point is not stored;
    // InPolygon closes the outline itself.
    Quad(ear, {hx + 0.9, hy - 7.6}, {hx + 0.4, hy - 5.4}, {hx + 1, hy - 3.9});
    Point at = p.tail;
    for (const CurlSegment& s : kCurl) {
      const Point end{at.x + s.ex, at.y + s.ey};
      Cubic(tail, at, {at.x + s.c1x, at.y + s.c1y},
            {at.x + s.c2x, at.y + s.c2y}, end);
      // The offsets in kCurl are relative to the start of their own segment, so the start moves on
      // each time.
      at = end;
    }
    if (p.belt > 0) {
      // At 0.99 of the half height the crease ends just inside the belly's outline.
      Quad(belt, {p.bx, p.cy - 0.99 * p.ry}, {p.bx - 0.14 * p.rx, p.cy},
           {p.bx, p.cy + 0.99 * p.ry});
    }
    if (const double k = p.strain; k > 0) {
      // The marks begin 0.7 clear of the belly, above and below, and lean outwards as they grow
      // with k.
      const double top = p.cy - p.ry - 0.7, bottom = p.cy + p.ry + 0.7;
      strain = {
          {{{p.bx - 1.3, top}, {p.bx - 1.3 - 1.1 * k, top - 1.3 * k}}},
          {{{p.bx + 1.3, top}, {p.bx + 1.3 + 1.1 * k, top - 1.3 * k}}},
          {{{p.bx - 1.3, bottom}, {p.bx - 1.3 - 1.1 * k, bottom + 1.3 * k}}},
          {{{p.bx + 1.3, bottom}, {p.bx + 1.3 + 1.1 * k, bottom + 1.3 * k}}}};
    }
  }
};

// A turn by a fixed angle about a fixed point; its sine and cosine are
// taken once, not at every cell.
struct Turn {
  double c, s;
  Point about;

  Turn(double degrees, Point centre)
      : c(std::cos(degrees * std::numbers::pi / 180)),
        s(std::sin(degrees * std::numbers::pi / 180)),
        about(centre) {}

  // With y downward, a positive angle turns clockwise on screen.
  Point operator()(Point q) const {
    const double dx = q.x - about.x, dy = q.y - about.y;
    return {about.x + dx * c - dy * s, about.y + dx * s + dy * c};
  }
};

// The bounds of a point list, grown by margin: the cheap test before the
// exact one.
struct Box {
  // The upper bounds start below the lower ones, so a box made from no points contains nothing.
  double x0 = 0, y0 = 0, x1 = -1, y1 = -1;

  Box() = default;
  Box(const std::vector<Point>& points, double margin) {
    if (points.empty()) return;
    x0 = x1 = points[0].x;
    y0 = y1 = points[0].y;
    for (const Point& p : points) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
    x0 -= margin;
    y0 -= margin;
    x1 += margin;
    y1 += margin;
  }
  bool contains(Point q) const {
    return q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1;
  }
};

bool InEllipse(Point q, double cx, double cy, double rx, double ry) {
  const double dx = (q.x - cx) / rx, dy = (q.y - cy) / ry;
  return dx * dx + dy * dy <= 1;
}

bool InRoundRect(Point q, double x0, double y0, double x1, double y1,
                 double r) {
  if (q.x < x0 || q.x > x1 || q.y < y0 || q.y > y1) return false;
  // Limiting the radius to half of each side also keeps the ranges below in order, as std::clamp
  // requires.
  const double k = std::min((y1 - y0) / 2, std::min((x1 - x0) / 2, r));
  // The nearest point of the rectangle shrunk by k: along the straight sides the distance is at
  // most k anyway, so only the corners are cut round.
  const double nx = std::clamp(q.x, x0 + k, x1 - k);
  const double ny = std::clamp(q.y, y0 + k, y1 - k);
  const double dx = q.x - nx, dy = q.y - ny;
  return dx * dx + dy * dy <= k * k;
}

// The even-odd ray test.
bool InPolygon(Point q, const std::vector<Point>& poly) {
  bool inside = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Point a = poly[i], b = poly[j];
    // An edge counts only when its ends lie on different sides of the ray. This skips horizontal
    // edges too, so the division below never has a zero divisor.
    if ((a.y > q.y) != (b.y > q.y) &&
        q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

double SegmentDistance2(Point q, Point a, Point b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double len = vx * vx + vy * vy;
  // Consecutive curves repeat their shared point, which makes segments of no length; without the
  // test they would divide by zero.
  double t = len > 0 ? ((q.x - a.x) * vx + (q.y - a.y) * vy) / len : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = q.x - (a.x + t * vx), dy = q.y - (a.y + t * vy);
  return dx * dx + dy * dy;
}

bool NearLine(Point q, const std::vector<Point>& line, double within) {
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (SegmentDistance2(q, line[i - 1], line[i]) <= within * within)
      return true;
  }
  return false;
}

constexpr double kTailHalfWidth = 0.575;
constexpr double kMarkHalfWidth = 0.4;

// The shapes of one pose with what every cell's test shares.
struct Scene {
  // References, not copies: the parts, shapes and pose must outlive the scene, as the locals in
  // grid do.
  const Parts& p;
  const Shapes& s;
  const Pose& pose;
  Turn ear, tail;
  Box earBox, tailBox, beltBox;

  Scene(const Parts& parts, const Shapes& shapes, const Pose& posed)
      : p(parts),
        s(shapes),
        pose(posed),
        ear(-posed.ear, parts.earPivot),
        tail(-posed.tail, parts.tail),
        earBox(shapes.ear, 0),
        tailBox(shapes.tail, kTailHalfWidth),
        beltBox(shapes.belt, parts.belt / 2) {}
};

bool Hit(const Scene& scene, Point q) {
  const Parts& p = scene.p;
  const Shapes& s = scene.s;
  const Pose& pose = scene.pose;
  // The holes are tested before the solid parts, since they lie inside the head, snout and belly
  // and would otherwise be reported as filled. A shut eye is a slit 0.14 high on either side of
  // its centre.
  if (InEllipse(q, p.hx + 1.7, p.hy - 1.3, 0.85, pose.shut ? 0.14 : 0.85))
    return false;
  if (InEllipse(q, p.hx + 5, p.hy + 0.5, 0.45, 0.55)) return false;
  if (p.belt > 0 && scene.beltBox.contains(q) &&
      NearLine(q, s.belt, p.belt / 2)) {
    return false;
  }
  if (InEllipse(q, p.cx, p.cy, p.rx, p.ry)) return true;
  if (InEllipse(q, p.hx, p.hy, p.hr, p.hr)) return true;
  if (InRoundRect(q, p.hx + 3, p.hy - 1.2, p.hx + 6, p.hy + 2.8, 1.3))
    return true;
  for (int i = 0; i < 4; ++i) {
    const double x = p.legX[i];
    if (InRoundRect(q, x - 1.15, p.legTop, x + 1.15, 26, 0.8)) return true;
    // A positive entry lengthens that leg below the floor line at 26. The added piece starts at
    // 25.5 to overlap the rounded foot.
    if (pose.legs && (*pose.legs)[i] > 0 && q.x >= x - 1.15 &&
        q.x <= x + 1.15 && q.y >= 25.5 && q.y <= 26 + (*pose.legs)[i]) {
      return true;
    }
  }
  // The point is turned back about the ear's pivot, so the box and outline can stay those of the
  // ear at rest.
  if (const Point e = scene.ear(q);
      scene.earBox.contains(e) && InPolygon(e, s.ear)) {
    return true;
  }
  if (const Point t = scene.tail(q);
      scene.tailBox.contains(t) && NearLine(t, s.tail, kTailHalfWidth)) {
    return true;
  }
  for (const auto& mark : s.strain) {
    if (SegmentDistance2(q, mark[0], mark[1]) <=
        kMarkHalfWidth * kMarkHalfWidth)
      return true;
  }
  return false;
}

// Empties the cell under a grid position (in columns and rows); off the
// grid, or not a number, it does nothing.
void Clear(Grid& cells, double column, double row) {
  const double r = std::floor(row), c = std::floor(column);
  // Must come before the casts: converting NaN or an out-of-range value to int is undefined. The
  // negation makes NaN fail as well.
  if (!(r >= 0 && r < kRows && c >= 0 && c < kCols)) return;
  cells[static_cast<int>(r) * kCols + static_cast<int>(c)] = false;
}

}  // namespace

Pose Pose::at(double fullness) {
  Pose pose;
  // The body grows evenly up to 90 % full, while the crease and marks follow the flat pig's curve.
  // At 0.45 p is 0.5, cue is 0.1875 and scale is 0.75.
  pose.p = growth(fullness);
  pose.cue = Pig::fatness(fullness);
  // Qualified because the plain name would mean the pose's own field here.
  pose.scale = VoxelPig::scale(fullness);
  return pose;
}

double growth(double fullness) {
  return !(fullness > 0) ? 0 : std::min(fullness / 0.9, 1.0);
}

double scale(double fullness) {
  const double s = fullness / 0.9;
  // Runs from half size on an empty disk to full size at 0.9, and never drops below 0.5, so grid
  // can divide by it.
  return s < 1 ? 0.5 + 0.5 * std::max(s, 0.0) : 1;
}

double pop(double fullness) { return Clamp01((fullness - kPopAt) / 0.05); }

double fallAngle(double t) {
  // The stages meet without a jump. The wobble grows for one and a half swings and is back at 0 at
  // t = 0.5; the fall speeds up from there to kTip at 0.95; the bounce then starts from 0 and dies
  // away.
  if (t < 0.5) return 2 * t * (-8 * std::sin(2 * t * std::numbers::pi * 3));
  if (t < 0.95) {
    const double u = (t - 0.5) / 0.45;
    return kTip * u * u;
  }
  const double u = t - 0.95;
  return kTip - 14 * std::exp(-6 * u) * std::abs(std::sin(14 * u));
}

bool fallen(double fullness, bool was) {
  // Two thresholds: for a fullness between them the pig keeps the state it had, so small changes
  // around one bound don't make it fall and rise again and again.
  return was ? fullness > kRiseBelow : fullness >= kFallAt;
}

double horizonFull(double now, std::optional<double> etaHours, double hours) {
  double e;
  if (etaHours && *etaHours > 0 && now < 1) {
    // Assumes the free part fills evenly until the estimated time: at 0.8 with 10 hours left, 5
    // hours ahead gives 0.8 + 0.2 * 0.5 = 0.9. Beyond the estimate it stays at 1.
    e = std::min(now + (1 - now) * std::min(hours / *etaHours, 1.0), 1.0);
  } else {
    e = std::min(now, 1.0);
  }
  return !(e > 0) ? 0 : e;
}

Grid grid(const Pose& pose) {
  Parts parts(pose.p);
  const Parts cue(pose.cue);
  // The crease and marks come from the cue, not from the body's own fatness. This must happen
  // before Shapes is built, because its constructor reads both values.
  parts.belt = cue.belt;
  parts.strain = pose.marks ? cue.strain : 0;
  const Shapes shapes(parts);

  const double s = pose.scale, theta = pose.angle;
  // The belly's centre after scaling about the anchor; the figure turns about this point.
  const Point centre{(parts.cx - kAnchorX) * s + kAnchorX,
                     (parts.cy - kAnchorY) * s + kAnchorY};
  const double reach = 20 * s;
  const Turn turn(theta, centre);
  const Scene scene(parts, shapes, pose);
  Grid cells{};
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const Point at{kX0 + kUnit * (c + 0.5), kY0 + kUnit * (r + 0.5)};
      const double dx = at.x - centre.x, dy = at.y - centre.y;
      // A turn about the centre keeps distances, so far cells can be skipped before any turning.
      // They stay empty.
      if (reach * reach < dx * dx + dy * dy) continue;
      const Point q = turn(at);
      // Undoes the scaling, after the turn has been undone on the line above.
      const Point body{(q.x - kAnchorX) / s + kAnchorX,
                       (q.y - kAnchorY) / s + kAnchorY};
      cells[r * kCols + c] = Hit(scene, body);
    }
  }

  // The eye and the nostril are smaller than a cell: clear them by hand,
  // or the sampling would lose them.
  const Turn back(-theta, centre);
  // The opposite way to the loop: a point of the pig is scaled first, then turned by -theta, and
  // then expressed in columns and rows.
  const auto onGrid = [&](Point q) {
    const Point scaled{(q.x - kAnchorX) * s + kAnchorX,
                       (q.y - kAnchorY) * s + kAnchorY};
    const Point turned = back(scaled);
    return Point{(turned.x - kX0) / kUnit, (turned.y - kY0) / kUnit};
  };
  const Point eye = onGrid({parts.hx + 1.7, parts.hy - 1.3});
  // A large pig gets an eye of two by two cells, only the lower row when shut, and a nostril. A
  // smaller one has room for a single eye cell, and none when shut.
  if (s > 0.72) {
    Clear(cells, eye.x - 0.5, eye.y);
    Clear(cells, eye.x + 0.5, eye.y);
    if (!pose.shut) {
      Clear(cells, eye.x - 0.5, eye.y - 1);
      Clear(cells, eye.x + 0.5, eye.y - 1);
    }
    const Point nostril = onGrid({parts.hx + 5, parts.hy + 0.5});
    Clear(cells, nostril.x, nostril.y);
  } else if (!pose.shut) {
    Clear(cells, eye.x, eye.y);
  }

  // Stand on the floor: the lowest filled row becomes the last.
  int last = kCells - 1;
  while (last >= 0 && !cells[last]) --last;
  // Cells are stored row by row, so the last filled index lies in the lowest filled row. An empty
  // grid leaves last at -1 and is not moved.
  if (last >= 0 && last / kCols != kRows - 1) {
    const int shift = (kRows - 1 - last / kCols) * kCols;
    // The ranges overlap and move towards higher indices, so copying has to start at the end. The
    // rows freed at the top still hold old cells and are emptied next.
    std::copy_backward(cells.begin(), cells.end() - shift, cells.end());
    std::fill(cells.begin(), cells.begin() + shift, false);
  }
  return cells;
}

std::array<std::string, kRows> rowsText(const Grid& cells) {
  std::array<std::string, kRows> rows;
  for (int r = 0; r < kRows; ++r) {
    rows[r].reserve(kCols);
    for (int c = 0; c < kCols; ++c) rows[r] += cells[r * kCols + c] ? '#' : '.';
  }
  return rows;
}

}  // namespace brevane::kit::VoxelPig
