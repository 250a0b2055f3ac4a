// The explain panel's picture of how much deleting a folder really frees:
// its blocks as one bar split into the part only it uses and the part
// other places share, one row per sharing place below it, each joined to
// its stretch of the shared part by a ribbon; and the sentence under it.
// Pure geometry in points, y growing downward.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/chart/patch.h"
#include "app/chart/svg_number.h"

namespace brevane::kit::Instrument {

struct ExplainInput {
  struct Place {
    std::string path;
    double bytes = 0;  // the blocks this place shares with the folder
    double total = 0;  // the place's own size
  };
  std::string path;
  // Every block the folder references, each once however many of its
  // files link to it: what deleting frees and what other places share.
  double distinct = 0;
  double exclusive = 0;  // blocks only it uses: what deleting frees
  bool approx = false;
  std::vector<Place> places;  // in the engine's order
};

struct ExplainRow {
  ExplainInput::Place place;
  Rect whole;  // the place's size as a bar
  Rect slice;  // the shared bytes inside that bar
  // Left and right x of the top bar's shared stretch this place accounts
  // for; successive rows take successive stretches.
  std::pair<double, double> from;
  double ribbonTop = 0;     // where the ribbon leaves the top bar
  double ribbonBottom = 0;  // where it meets the row
};

struct ExplainLayout {
  Rect folder;                   // the top bar: the distinct size
  Rect free;                     // its exclusive part, from the left
  Rect shared;                   // the rest of it
  std::vector<ExplainRow> rows;  // at most kExplainRows
  int more = 0;                  // places not shown
  double scale = 0;              // points per byte
  double height = 0;             // from the bar's top to the last row's bottom
};

inline constexpr int kExplainRows = 5;

// The largest of the folder and the shown places spans x0…W. Without a
// positive scale (nothing has a size) the picture is empty: every rectangle
// has no width, there are no rows and every place counts as `more`.
ExplainLayout explainLayout(const ExplainInput& input, double W, double x0,
                            double y0, double bar, double gap);
// One ribbon as a closed SVG path: down from its stretch of the top bar to
// the row's slice along two curves with vertical tangents.
std::string ribbonSVG(const ExplainRow& row);
// "Deleting frees ≈ 1 GB of 3 GB. 2 GB is shared with A and B." ("… is
// also used elsewhere." when no place is known; "… Nothing else uses its
// blocks." only when nothing is shared). unit is bytes per input unit.
std::string explainCaption(const ExplainInput& input, double unit);

using kit::svgNumber;

}  // namespace brevane::kit::Instrument
