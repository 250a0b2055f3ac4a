// The mascot as a pig of blocks: the same body as the flat pig (pig.h)
// sampled on a grid of 59 x 40 square cells, which grows with the disk,
// falls on its back when the disk is nearly full and bursts when it is
// full. Everything here is a pure function; the motion that drives it over
// time and its painting are in app/ui/pig.
//
// Coordinates are pig units (x to the right, y downward, feet on y = 26).
// The grid's cells are kUnit wide; its top-left corner is (kX0, kY0), so
// cell (row r, column c) is centred on (kX0 + kUnit (c + 0.5),
// kY0 + kUnit (r + 0.5)), and a grid is row-major, index r * kCols + c.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::kit::VoxelPig {

inline constexpr double kUnit = 0.85;
inline constexpr double kX0 = -7;
inline constexpr double kY0 = -8;
inline constexpr int kCols = 59;
inline constexpr int kRows = 40;
inline constexpr int kCells = kCols * kRows;
// The point the pig is scaled about, on the ground line.
inline constexpr double kAnchorX = 18;
inline constexpr double kAnchorY = 26;
// The angle in degrees at which a fallen pig lies.
inline constexpr double kTip = 168;
// An upright pig falls at this fullness or above; a fallen one stands up
// again at riseBelow or below, so a disk hovering near the edge does not
// make it flap.
inline constexpr double kFallAt = 0.895;
inline constexpr double kRiseBelow = 0.86;
// Above this fullness the pig bursts.
inline constexpr double kPopAt = 0.95;

// The filled cells; a fixed size, so a short grid cannot be handed around.
using Grid = std::array<bool, kCells>;

// How far ahead the pig may look, as the chips offer it.
struct Horizon {
  std::string_view label;
  double hours;
};
inline constexpr Horizon kHorizons[] = {
    {"now", 0}, {"6 h", 6}, {"24 h", 24}, {"3 d", 72}, {"7 d", 168}};

// The pig's posture for one frame.
struct Pose {
  double p = 0;    // growth 0...1: the body's size
  double cue = 0;  // fatness 0...1 that sets the crease and strain marks
  double scale = 1;
  double angle = 0;  // tilt in degrees; positive tips it backwards
  double ear = 0;    // turn of the ear in degrees
  double tail = 0;   // turn of the tail in degrees
  bool shut = false;
  // Extra length of each leg below the ground: the kicks of a fallen pig.
  std::optional<std::array<double, 4>> legs;
  bool marks = true;  // draw the strain marks

  // The resting pose for a disk this full.
  static Pose at(double fullness);
};

// The body's size: full at 90 % full.
double growth(double fullness);
// From half size on an empty disk to whole at 90 % full.
double scale(double fullness);
// How far the pig has burst: 0 at 95 % full, 1 at 100 %.
double pop(double fullness);
// The tilt in degrees the given seconds after a fall began: a nod, the tip
// over onto the back, then damped bounces settling on kTip.
double fallAngle(double seconds);
// Whether the pig lies fallen at this fullness, given whether it was.
bool fallen(double fullness, bool was);
// The fullness expected `hours` ahead, assuming the disk fills linearly
// until it is full in etaHours.
double horizonFull(double now, std::optional<double> etaHours, double hours);

Grid grid(const Pose& pose);

// 40 lines of 59 characters, row 0 first: "#" filled, "." empty.
std::array<std::string, kRows> rowsText(const Grid& cells);

}  // namespace brevane::kit::VoxelPig
