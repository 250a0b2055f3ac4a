// The geometry of the disk picture: where every node of a displayed tree is
// drawn as an icicle row (flame), a sunburst wedge (rings) or a squarified
// block (blocks), at a fractional generation t (2.5 is halfway between the
// third and fourth history stop). Layouts are pure: they read the tree and
// the options and keep, by node number, only what `geom` and `depth` need.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/chart/patch.h"
#include "app/tree/vtree.h"

namespace brevane::kit::Instrument {

enum class Mode { flame, rings, blocks };

std::string_view rawValue(Mode mode);
std::optional<Mode> ModeFromRaw(std::string_view raw);

struct Options {
  double t = 0;
  std::string focus;
  std::optional<std::string> hover;
  double W = 0;
  double H = 0;
  double top = 0;
  // Levels shown, the focus counting as one; none: flame 6, rings 5,
  // blocks 4.
  std::optional<int> rows;
};

struct Layout {
  Mode mode = Mode::flame;
  // Ids to draw, parents before children.
  std::vector<std::string> visible;
  // The shape of any node, visible or not.
  std::function<Patch(std::string_view)> geom;
  // Depth relative to the focus (ancestors negative).
  std::function<int(std::string_view)> depth;
  std::optional<Point> center;
  double r0 = 0;
  double R = 0;
};

// A span (u0, u1) of the unit interval per node number; nodes the root
// does not reach have none.
struct Partition {
  std::vector<std::pair<double, double>> span;
  std::vector<char> has;
};

double sizeAt(std::span<const double> a, double t);
double sizeAt(const VNode& node, double t);
// Growth since the last whole generation before t; 0 for t <= 0.
double deltaAt(const VNode& node, double t);

Partition partition(const VTree& tree, double t);
// One rectangle per size, in order; nothing is re-sorted.
std::vector<Rect> squarify(std::span<const double> sizes, Rect rect);

// A focus that is not a reached node of the tree gives an empty layout
// whose geom is a zero rectangle at the top-left and whose depth is 0.
Layout flame(const VTree& tree, const Options& options);
Layout rings(const VTree& tree, const Options& options);
Layout blocks(const VTree& tree, const Options& options);
Layout layout(Mode mode, const VTree& tree, const Options& options);

}  // namespace brevane::kit::Instrument
