/*
 * Decides whether a shape can carry text, and where the text goes. A wedge is tried with level
 * text and then with text along its ring, measuring the free width at the heights of the lines;
 * other shapes use the outline's extent and text that starts at the left. Names too long for the
 * room are cut at cluster bounds and given an ellipsis, while a size is shown whole or dropped.
 * Widths come from the caller's Measure, and an empty result means that no label fits.
 */
#include "app/chart/label.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/chart/text_clusters.h"

namespace brevane::kit::Instrument {
namespace {

constexpr double kLabelPi = std::numbers::pi;
// These sizes go to the measure, so a fit holds only if the text is drawn at the same sizes.
constexpr double kNamePoints = 13;
constexpr double kSizePoints = 11;
constexpr std::string_view kEllipsis = "\u2026";

double distance(Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y); }

// Twice the least half-span at a line's top, middle and bottom, less the
// margins on each side.
double roomOf(const std::vector<Point>& points, double x,
              std::pair<double, double> box) {
  // Three heights are sampled because a slanted or curved edge may cut into the line at one of
  // them only. If x is outside the shape at any of them, the span is 0 and the room comes out as
  // minus both margins.
  const double mid = (box.first + box.second) / 2;
  const double least =
      std::min({halfSpan(points, x, box.first), halfSpan(points, x, mid),
                halfSpan(points, x, box.second)});
  return 2 * least - 2 * labelMargin;
}

std::optional<Label> wedgeLabel(const std::vector<Point>& points,
                                std::string_view name, std::string_view size,
                                const Wedge& wedge, const Patch& patch,
                                const Measure& measure) {
  const Point c = patch.at(0.5, 0.5);
  // The ring's direction at the middle is the middle angle plus a quarter turn. Half turns then
  // bring it above -90 and up to 90 degrees, so that text is never upside down: a middle angle of
  // 45 gives 135, which becomes -45.
  double tangent = (wedge.a0 + wedge.a1) / 2 + kLabelPi / 2;
  while (tangent > kLabelPi / 2) tangent -= kLabelPi;
  while (tangent <= -kLabelPi / 2) tangent += kLabelPi;
  // Horizontal first, then along the ring; at 12 and 6 o'clock the two
  // are the same.
  std::vector<double> tries{0.0};
  if (tangent != 0) tries.push_back(tangent);
  std::vector<Point> turned;
  for (double theta : tries) {
    const std::vector<Point>* shape = &points;
    if (theta != 0) {
      const double co = std::cos(theta), si = std::sin(theta);
      turned.clear();
      for (const Point& p : points) {
        // The outline is turned by -theta about c instead of turning the text, so the level spans
        // of roomOf still apply. The label carries the angle and the pivot for drawing.
        turned.push_back({c.x + co * (p.x - c.x) + si * (p.y - c.y),
                          c.y - si * (p.x - c.x) + co * (p.y - c.y)});
      }
      shape = &turned;
    }
    const double degrees = theta * 180 / kLabelPi;
    // With this offset the two lines cover c.y - 13 to c.y and c.y + 4 to c.y + 15, about evenly
    // around the middle.
    double b = c.y - 3;
    auto boxes = lineBoxes(true, b);
    if (roomOf(*shape, c.x, boxes[0]) >= leastRoom &&
        measure.width(size, kSizePoints, true) <=
            roomOf(*shape, c.x, boxes[1])) {
      if (auto fitted = fitName(name, roomOf(*shape, c.x, boxes[0]),
                                kNamePoints, measure, wedgeKeep)) {
        return Label{c.x,   b,       "middle", *fitted, std::string(size),
                     false, degrees, c.x,      c.y};
      }
    }
    // The name alone is tried before the next angle, so a level name without its size wins over a
    // turned one with it.
    b = c.y + 4;
    const double room = roomOf(*shape, c.x, lineBoxes(false, b)[0]);
    if (room >= leastRoom) {
      if (auto fitted = fitName(name, room, kNamePoints, measure, wedgeKeep)) {
        return Label{c.x,   b,       "middle", *fitted, std::nullopt,
                     false, degrees, c.x,      c.y};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

double estimate(std::string_view text, double size, bool mono) {
  // The estimate is proportional to the UTF-16 length: "1.2 GB" in mono at 11 is 0.6 * 11 * 6 =
  // 39.6.
  return (mono ? 0.6 : 0.56) * size * static_cast<double>(utf16Length(text));
}

// The flag holds because a longer text is never estimated narrower, which is what lets fitName
// bisect.
Measure estimateMeasure() { return {estimate, true}; }

// Expects the points in outline's order, four equal sides each opening with its corner. The
// middles of the sides are found by doubled index, so an odd value falls between two points: with
// 15 points a side, middle(15) is halfway between points 7 and 8. Width and height are distances
// between opposite middles, while x0 to y1 are the plain bounds.
Extent extent(const std::vector<Point>& points) {
  Extent e;
  const std::size_t n = points.size();
  if (n == 0) return e;
  const std::size_t a = n / 4;
  auto middle = [&](std::size_t k) -> Point {
    if (k % 2 == 0) return points[(k / 2) % n];
    const Point p = points[((k - 1) / 2) % n];
    const Point q = points[((k + 1) / 2) % n];
    return {(p.x + q.x) / 2, (p.y + q.y) / 2};
  };
  const Point m1 = middle(a), m2 = middle(3 * a), m3 = middle(5 * a),
              m4 = middle(7 * a);
  e.w = distance(m2, m4);
  e.h = distance(m3, m1);
  e.cx = (m1.x + m2.x + m3.x + m4.x) / 4;
  e.cy = (m1.y + m2.y + m3.y + m4.y) / 4;
  e.x0 = e.x1 = points[0].x;
  e.y0 = e.y1 = points[0].y;
  for (const Point& p : points) {
    e.x0 = std::min(e.x0, p.x);
    e.x1 = std::max(e.x1, p.x);
    e.y0 = std::min(e.y0, p.y);
    e.y1 = std::max(e.y1, p.y);
  }
  return e;
}

double halfSpan(const std::vector<Point>& points, double x, double y) {
  const std::size_t n = points.size();
  int leftCount = 0;
  double left = -std::numeric_limits<double>::infinity();
  double right = std::numeric_limits<double>::infinity();
  // Each edge from point j to the next, the last closing on the first;
  // stepped, not found by a remainder, which cost a division per point.
  for (std::size_t j = 0; j < n; ++j) {
    const Point p = points[j];
    const Point q = points[j + 1 == n ? 0 : j + 1];
    // A point exactly at y counts as not above it, so a crossing at a corner is not counted twice.
    // Level edges are skipped too, which keeps the division below from having a zero divisor.
    if ((p.y > y) == (q.y > y)) continue;
    const double cross = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
    if (cross < x) {
      ++leftCount;
      left = std::max(left, cross);
    } else {
      right = std::min(right, cross);
    }
  }
  // An even number of crossings to the left means x is outside. When it is odd, a closed outline
  // has a crossing on the right as well, so both bounds are finite. In a square from 0 to 10, x =
  // 3 gives min(7, 3) = 3.
  if (leftCount % 2 == 0) return 0;
  return std::min(right - x, x - left);
}

std::vector<std::pair<double, double>> lineBoxes(bool two, double y) {
  std::vector<std::pair<double, double>> out{{y - 10, y + 3}};
  if (two) out.push_back({y + 7, y + 18});
  return out;
}

std::optional<std::string> fitName(std::string_view name, double room,
                                   double fontSize, const Measure& measure,
                                   double keep, std::size_t least) {
  if (measure.width(name, fontSize, false) <= room) return std::string(name);
  const std::vector<std::size_t> bounds = clusterBounds(name);
  const std::size_t m = bounds.size() - 1;
  if (keep > 0) {
    // A positive keep replaces the least passed in, within 6 to 10 clusters: a keep of 0.5 gives 6
    // for 8 clusters, 8 for 16 and 10 for 30.
    least = std::min<std::size_t>(
        std::max<std::size_t>(
            static_cast<std::size_t>(std::ceil(keep * static_cast<double>(m))),
            6),
        10);
  }
  // A cut name keeps at most m - 1 clusters, so a least of m or more cannot be met. A least of 0
  // must also stop here, because the unsigned counter of the last loop would never fall below it.
  if (least == 0 || least >= m) return std::nullopt;
  std::string candidate;
  auto fits = [&](std::size_t chars) {
    candidate.assign(name.substr(0, bounds[chars]));
    candidate += kEllipsis;
    return measure.width(candidate, fontSize, false) <= room;
  };
  if (measure.growsWithLength) {
    // The longest fitting prefix by bisection over [least, m - 1].
    if (!fits(least)) return std::nullopt;
    std::size_t lo = least, hi = m - 1;
    while (lo < hi) {
      // lo is always a length that fits. Rounding up is needed for progress: with lo 4 and hi 5,
      // rounding down would try 4 forever.
      const std::size_t mid = lo + (hi - lo + 1) / 2;
      if (fits(mid)) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    // The last length tried may have been one that failed, so the candidate is built again for lo.
    fits(lo);
    return candidate;
  }
  // When widths need not grow with length, one failure says nothing about other lengths, so each
  // is tried from the longest down.
  for (std::size_t chars = m - 1; chars >= least; --chars) {
    if (fits(chars)) return candidate;
  }
  return std::nullopt;
}

std::optional<Label> label(const std::vector<Point>& points,
                           std::string_view name, std::string_view size,
                           Mode mode, const std::optional<Patch>& patch,
                           const Measure& measure) {
  if (points.empty()) return std::nullopt;
  if (patch) {
    if (const Wedge* wedge = patch->asWedge()) {
      return wedgeLabel(points, name, size, *wedge, *patch, measure);
    }
  }
  const Extent e = extent(points);
  const double room = e.w - 2 * labelMargin;
  if (room < leastRoom || e.h < 15) return std::nullopt;
  const double x = e.x0 + labelMargin;
  if (mode == Mode::blocks) {
    // Measured as drawn: the name, then two spaces and the size in the
    // size's face.
    const double both =
        measure.width(name, kNamePoints, false) +
        measure.width("  " + std::string(size), kSizePoints, true);
    if (both <= room) {
      return Label{
          x, e.y0 + 12, "start", std::string(name), std::string(size), true};
    }
    // With a keep of 0 the given least stands, and the size is left out once the name has to share
    // its line.
    auto fitted = fitName(name, room, kNamePoints, measure, 0, blocksLeast);
    if (!fitted) return std::nullopt;
    return Label{x, e.y0 + 12, "start", *fitted};
  }
  auto fitted = fitName(name, room, kNamePoints, measure, 0);
  if (!fitted) return std::nullopt;
  // Two lines need a height of 34; in a lower shape, or when the size is too wide, the name stands
  // alone near the middle.
  if (e.h >= 34 && measure.width(size, kSizePoints, true) <= room) {
    return Label{x, e.cy - 3, "start", *fitted, std::string(size)};
  }
  return Label{x, e.cy + 4, "start", *fitted};
}

Rect labelRoom(const Rect& block, std::optional<double> insideTop) {
  // The corners may come reversed, and clamp needs its bounds in order. A block from 0 to 100 with
  // insideTop 16 leaves 0 to 16, and an insideTop above the block leaves no height.
  Rect room{std::min(block.x0, block.x1), std::max(block.x0, block.x1),
            std::min(block.y0, block.y1), std::max(block.y0, block.y1)};
  if (insideTop) room.y1 = std::clamp(*insideTop, room.y0, room.y1);
  return room;
}

}  // namespace brevane::kit::Instrument
