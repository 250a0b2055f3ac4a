/*
 * Turns disk usage into a drawing of a pig and its parts into SVG path data. Pig::full makes a
 * used fraction of two byte counts, targetFatness maps it through Pig::fatness and the weight
 * class, and Pig::shape builds the parts for a given fatness, which svg writes out one at a time.
 * The functions keep no state, so the same input gives the same pig.
 */
#include "app/chart/pig.h"

#include <algorithm>
#include <type_traits>

namespace brevane::kit {

// The radius is capped at half of each side, so opposite corners can't overlap: a leg 2.3 wide
// allows up to 1.15 and keeps its 0.8.
double RoundRectRadius(const PigPart::RoundRect& r) {
  return std::min((r.y1 - r.y0) / 2, std::min((r.x1 - r.x0) / 2, r.r));
}

namespace {

// "a b c ..." of the numbers, one blank between them.
template <class... T>
std::string Nums(T... v) {
  std::string out;
  ((out += (out.empty() ? "" : " ") + svgNumber(v)), ...);
  return out;
}

// Four quarter arcs run from the leftmost point over the top and back. A single arc ending where
// it starts would draw nothing in SVG.
std::string Svg(const PigPart::Ellipse& e) {
  const std::string arc = "A" + Nums(e.rx, e.ry) + " 0 0 1 ";
  return "M" + Nums(e.cx - e.rx, e.cy) + arc + Nums(e.cx, e.cy - e.ry) + arc +
         Nums(e.cx + e.rx, e.cy) + arc + Nums(e.cx, e.cy + e.ry) + arc +
         Nums(e.cx - e.rx, e.cy) + "Z";
}

// The corners are quadratic curves with the rectangle's own corner as control point, so they only
// approximate circular arcs.
std::string Svg(const PigPart::RoundRect& r) {
  const double k = RoundRectRadius(r);
  return "M" + Nums(r.x0 + k, r.y0) + "H" + Nums(r.x1 - k) + "Q" +
         Nums(r.x1, r.y0, r.x1, r.y0 + k) + "V" + Nums(r.y1 - k) + "Q" +
         Nums(r.x1, r.y1, r.x1 - k, r.y1) + "H" + Nums(r.x0 + k) + "Q" +
         Nums(r.x0, r.y1, r.x0, r.y1 - k) + "V" + Nums(r.y0 + k) + "Q" +
         Nums(r.x0, r.y0, r.x0 + k, r.y0) + "Z";
}

std::string Svg(const PigPart::Ear& e) {
  return "M" + Nums(e.hx - 2.6, e.hy - 3.4) + "Q" +
         Nums(e.hx - 1.8, e.hy - 7.8, e.hx + 0.9, e.hy - 7.6) + "Q" +
         Nums(e.hx + 0.4, e.hy - 5.4, e.hx + 1, e.hy - 3.9) + "Z";
}

// The lowercase c makes each segment relative to the end of the one before, so moving the start
// moves the whole curl.
std::string Svg(const PigPart::Tail& t) {
  std::string out = "M" + Nums(t.x, t.y);
  for (const CurlSegment& s : kCurl)
    out += "c" + Nums(s.c1x, s.c1y, s.c2x, s.c2y, s.ex, s.ey);
  return out;
}

std::string Svg(const PigPart::Belt& b) {
  return "M" + Nums(b.x, b.y0) + "Q" + Nums(b.cx, b.cy, b.x, b.y1);
}

std::string Svg(const PigPart::Tick& t) {
  return "M" + Nums(t.x, t.y) + "l" + Nums(t.dx, t.dy);
}

}  // namespace

// The overload is chosen by the type held, so a new kind of part needs its own Svg before this
// compiles.
std::string svg(const PigPathPart& part) {
  return std::visit([](const auto& p) { return Svg(p); }, part);
}

namespace Pig {

// The negated test also sends NaN to 0. Beyond the curve's last point the result is 1.
double fatness(double fullness) {
  if (!(fullness > 0)) return 0;
  for (int k = 1; k < 6; ++k) {
    const CurvePoint a = kCurve[k - 1], b = kCurve[k];
    // From the second segment on, a.full < fullness <= b.full, so the divisor is positive.
    if (b.full >= fullness)
      return a.fat + (fullness - a.full) / (b.full - a.full) * (b.fat - a.fat);
  }
  return 1;
}

double full(std::optional<std::uint64_t> avail,
            std::optional<std::uint64_t> capacity) {
  if (!avail || !capacity || *capacity == 0) return 0;
  // Capping the free bytes at the capacity keeps the unsigned subtraction from wrapping: 120 free
  // of 100 counts as 0 used.
  const std::uint64_t used = *capacity - std::min(*avail, *capacity);
  return std::clamp(static_cast<double>(used) / static_cast<double>(*capacity),
                    0.0, 1.0);
}

PigShape shape(double fatness) {
  // NaN counts as the thinnest pig rather than spreading through the shape.
  const double f = fatness > 0 ? std::min(fatness, 1.0) : 0.0;
  const auto lerp = [f](double a, double b) { return a + (b - a) * f; };
  const double rx = lerp(8.6, 12.6);
  const double ry = lerp(5.4, 9.0);
  const double d = lerp(-4.4, -2.0);
  // The body's lowest point, cy + ry, is d + 27.4: 23 for the thinnest pig and 25.4 for the
  // fattest. The feet stay at 26, so the legs seem to shorten.
  const double cy = ((d + 26) - ry) + 1.4;
  const double cx = 16.5;
  const double hr = lerp(4.5, 4.9);
  const double hx = cx + 0.82 * rx, hy = cy - 0.38 * ry;
  const double legTop = cy + 0.45 * ry;
  const double bx = cx - 0.62 * rx, fx = cx + 0.4 * rx;
  const double beltX = cx + 0.12 * rx;

  PigShape s;
  s.p = f;
  s.fill = {PigPart::Ellipse{cx, cy, rx, ry}, PigPart::Ellipse{hx, hy, hr, hr},
            PigPart::RoundRect{hx + 3, hy - 1.2, hx + 6, hy + 2.8, 1.3},
            PigPart::Ear{hx, hy}};
  for (double c : {bx, bx + 2.9, fx, fx + 2.9})
    s.fill.push_back(PigPart::RoundRect{c - 1.15, legTop, c + 1.15, 26, 0.8});

  s.stroke.push_back({PigPart::Tail{(cx - rx) + 0.5, cy - 0.15 * ry}, 1.15});
  // The ticks grow from nothing at 0.75 to full length at 0.95, so they don't pop in; at 0.85 k is
  // 0.5.
  if (f > 0.75) {
    const double k = std::min((f - 0.75) / 0.2, 1.0);
    const double top = (cy - ry) - 0.7, bottom = (cy + ry) + 0.7;
    s.stroke.push_back(
        {PigPart::Tick{beltX - 1.3, top, -1.1 * k, -1.3 * k}, 0.8});
    s.stroke.push_back(
        {PigPart::Tick{beltX + 1.3, top, 1.1 * k, -1.3 * k}, 0.8});
    s.stroke.push_back(
        {PigPart::Tick{beltX - 1.3, bottom, -1.1 * k, 1.3 * k}, 0.8});
    s.stroke.push_back(
        {PigPart::Tick{beltX + 1.3, bottom, 1.1 * k, 1.3 * k}, 0.8});
  }
  s.holes = {PigPart::Ellipse{hx + 1.7, hy - 1.3, 0.85, 0.85},
             PigPart::Ellipse{hx + 5, hy + 0.5, 0.45, 0.55}};
  // The belt's stroke likewise widens from 0 at 0.62 to 0.9 at 0.72. Its ends, at 0.99 ry, stay
  // just inside the body's edge there, about 0.993 ry.
  if (f > 0.62) {
    s.holeStrokes.push_back(
        {PigPart::Belt{beltX, cy - 0.99 * ry, beltX - 0.14 * rx, cy,
                       cy + 0.99 * ry},
         0.9 * std::min((f - 0.62) / 0.1, 1.0)});
  }
  s.belly = {cx, cy, rx, ry};
  s.snout = {hx + 6, hy + 0.8};
  return s;
}

}  // namespace Pig

std::string_view rawValue(PigWeight w) {
  switch (w) {
    case PigWeight::lean:
      return "lean";
    case PigWeight::plump:
      return "plump";
    case PigWeight::fat:
      return "fat";
    case PigWeight::straining:
      return "straining";
    case PigWeight::popping:
      return "popping";
  }
  return "lean";
}

// Searching through rawValue keeps the spellings in one place; the match is exact, case included.
std::optional<PigWeight> pigWeightFromRaw(std::string_view raw) {
  for (PigWeight w : kAllPigWeights)
    if (rawValue(w) == raw) return w;
  return std::nullopt;
}

// Tested from the fullest down. Exactly 0.95 is still straining, while 0.9, 0.8 and 0.6 belong to
// the heavier class.
PigWeight pigWeightOf(double full, bool critical) {
  if (critical || full > 0.95) return PigWeight::popping;
  if (full >= 0.9) return PigWeight::straining;
  if (full >= 0.8) return PigWeight::fat;
  if (full >= 0.6) return PigWeight::plump;
  return PigWeight::lean;
}

PigWeight pigWeightOf(std::optional<std::uint64_t> avail,
                      std::optional<std::uint64_t> capacity,
                      const std::optional<Forecast>& forecast) {
  // A missing forecast or severity isn't critical, and a severity of exactly 2 isn't either.
  const bool critical =
      forecast && forecast->severity && *forecast->severity > 2;
  return pigWeightOf(Pig::full(avail, capacity), critical);
}

double targetFatness(double full, PigWeight weight) {
  const double fat = Pig::fatness(full);
  if (weight != PigWeight::popping) return fat;
  // A critical forecast can make a pig popping at 0.4 full; it is then drawn as if 0.96 full, just
  // past the popping threshold. A fuller disk keeps its own fatness if that is greater.
  return std::max(fat, Pig::fatness(0.96));
}

}  // namespace brevane::kit
