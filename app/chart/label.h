// Labels of the chart: whether a node's name (and, room permitting, its
// size) fits inside its shape, where it goes and how a ring label turns.
// Widths come from the caller's measure, so the rules hold for any font.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/chart/instrument.h"
#include "app/chart/patch.h"

namespace brevane::kit::Instrument {

struct Label {
  double x = 0;
  // The baseline of the first line.
  double y = 0;
  // "start" or "middle".
  std::string anchor;
  std::string name;
  std::optional<std::string> size;
  bool inline_ = false;
  // Degrees, clockwise on screen, about (cx, cy).
  double rotate = 0;
  double cx = 0;
  double cy = 0;
  friend bool operator==(const Label&, const Label&) = default;
};

struct Extent {
  double w = 0, h = 0, cx = 0, cy = 0;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// A text's width in points at a font size, proportional or monospaced.
// growsWithLength promises that a longer prefix is never narrower, which
// lets fitName bisect instead of trying every length.
struct Measure {
  std::function<double(std::string_view text, double size, bool mono)> width;
  bool growsWithLength = false;
};

// By character count: (0.6 monospaced, else 0.56) x size x UTF-16 units.
double estimate(std::string_view text, double size, bool mono);
Measure estimateMeasure();

// The least share of a ring label's name that shortening keeps.
inline constexpr double wedgeKeep = 0.7;
// The fewest characters a shortened name keeps: in blocks, where a narrow
// block is better named in part than not at all, and elsewhere.
inline constexpr std::size_t blocksLeast = 3;
inline constexpr std::size_t leastKept = 6;
// The least room of a label's line, and the margin on either side of it:
// a block narrower than both takes no label.
inline constexpr double leastRoom = 30;
inline constexpr double labelMargin = 6;
inline constexpr double leastLabelledWidth = leastRoom + 2 * labelMargin;

Extent extent(const std::vector<Point>& points);
// Room from (x, y) to the nearer border along the horizontal line at y;
// 0 outside the polygon.
double halfSpan(const std::vector<Point>& points, double x, double y);
// The (top, bottom) of the name line at baseline y, and of the size line.
std::vector<std::pair<double, double>> lineBoxes(bool two, double y);
// The name, or its longest prefix plus "…" that fits the room. With keep
// 0 the prefix has at least `least` characters, else that share of them.
std::optional<std::string> fitName(std::string_view name, double room,
                                   double fontSize, const Measure& measure,
                                   double keep, std::size_t least = leastKept);
// Where a block's label may go: the block above the highest block drawn
// inside it (the band the layout leaves for the label), or the whole
// block when none is drawn inside, so a label never covers a child's.
Rect labelRoom(const Rect& block, std::optional<double> insideTop);
// The label of a node drawn with these outline points; patch is the node's
// shape, none while shapes animate.
std::optional<Label> label(const std::vector<Point>& points,
                           std::string_view name, std::string_view size,
                           Mode mode, const std::optional<Patch>& patch,
                           const Measure& measure);

}  // namespace brevane::kit::Instrument
