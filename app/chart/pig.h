// The mascot: a pig that stands for the disk, fatter the fuller the disk
// is. Everything here is a pure function of its arguments, in pig units
// inside a 36 x 28 box (x to the right, y downward, feet on y = 26, facing
// right). Drawing lives with the widgets (app/ui/pig/pig_paint.h); this file
// holds the fatness curve, the shape at a fatness, its SVG path text and the
// weight classes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/chart/svg_number.h"
#include "app/records/growth_records.h"

namespace brevane::kit {

// The path primitives the pig is made of.
namespace PigPart {
struct Ellipse {
  double cx, cy, rx, ry;
  friend bool operator==(const Ellipse&, const Ellipse&) = default;
};
// Corners rounded by r, limited to half the width and half the height.
struct RoundRect {
  double x0, y0, x1, y1, r;
  friend bool operator==(const RoundRect&, const RoundRect&) = default;
};
// The ear, placed by the head's centre; its outline is fixed.
struct Ear {
  double hx, hy;
  friend bool operator==(const Ear&, const Ear&) = default;
};
// The curly tail starting at (x, y); its curl is fixed (kCurl).
struct Tail {
  double x, y;
  friend bool operator==(const Tail&, const Tail&) = default;
};
// A quadratic curve from (x, y0) to (x, y1) bent by (cx, cy).
struct Belt {
  double x, y0, cx, cy, y1;
  friend bool operator==(const Belt&, const Belt&) = default;
};
// A straight line from (x, y) to (x + dx, y + dy).
struct Tick {
  double x, y, dx, dy;
  friend bool operator==(const Tick&, const Tick&) = default;
};
}  // namespace PigPart

using PigPathPart =
    std::variant<PigPart::Ellipse, PigPart::RoundRect, PigPart::Ear,
                 PigPart::Tail, PigPart::Belt, PigPart::Tick>;

// One cubic segment of the tail's curl, relative to where it starts.
struct CurlSegment {
  double c1x, c1y, c2x, c2y, ex, ey;
};
inline constexpr CurlSegment kCurl[3] = {
    {-1.4, 0, -2.2, -1.7, -1.2, -2.5},
    {0.9, -0.7, 1.9, 0.5, 1.0, 1.1},
    {-0.8, 0.5, -1.9, -0.2, -2.4, -1.2},
};

// The rounding radius a RoundRect really gets.
double RoundRectRadius(const PigPart::RoundRect& r);

// The part as SVG path data ("M7.9 17.6A8.6 5.4 0 0 1 ...Z").
std::string svg(const PigPathPart& part);

struct PigStroke {
  PigPathPart path;
  double width = 0;
  friend bool operator==(const PigStroke&, const PigStroke&) = default;
};

// The pig at one fatness; made only by Pig::shape.
struct PigShape {
  struct Oval {
    double cx, cy, rx, ry;
    friend bool operator==(const Oval&, const Oval&) = default;
  };
  struct Point {
    double x, y;
    friend bool operator==(const Point&, const Point&) = default;
  };
  double p = 0;  // the fatness, clamped to 0...1
  std::vector<PigPathPart> fill;
  std::vector<PigStroke> stroke;
  std::vector<PigPathPart> holes;      // erased: eye and nostril
  std::vector<PigStroke> holeStrokes;  // erased: the belt crease
  Oval belly{};
  Point snout{};
  friend bool operator==(const PigShape&, const PigShape&) = default;
};

namespace Pig {
inline constexpr double kBoxWidth = 36;
inline constexpr double kBoxHeight = 28;

struct CurvePoint {
  double full, fat;
};
inline constexpr CurvePoint kCurve[6] = {{0, 0},      {0.6, 0.25},  {0.8, 0.5},
                                         {0.9, 0.72}, {0.95, 0.88}, {1, 1}};

// Fatness 0...1 from the disk's fullness 0...1.
double fatness(double fullness);
// (capacity - min(avail, capacity)) / capacity; 0 when either is unknown
// or capacity is 0.
double full(std::optional<std::uint64_t> avail,
            std::optional<std::uint64_t> capacity);
PigShape shape(double fatness);
}  // namespace Pig

// How close the pig is to bursting.
enum class PigWeight { lean, plump, fat, straining, popping };

inline constexpr PigWeight kAllPigWeights[] = {
    PigWeight::lean, PigWeight::plump, PigWeight::fat, PigWeight::straining,
    PigWeight::popping};

std::string_view rawValue(PigWeight w);
// Exactly one of the five lower-case names, else none.
std::optional<PigWeight> pigWeightFromRaw(std::string_view raw);
PigWeight pigWeightOf(double full, bool critical);
// Critical when a forecast with a severity above 2 is present.
PigWeight pigWeightOf(std::optional<std::uint64_t> avail,
                      std::optional<std::uint64_t> capacity,
                      const std::optional<Forecast>& forecast);

// The fatness the mascot aims for on a disk this full: Pig::fatness of the
// fullness, but never thinner than a 96 % full disk while the pig is
// popping (a critical forecast makes it pop before the disk is that full).
double targetFatness(double full, PigWeight weight);

}  // namespace brevane::kit
