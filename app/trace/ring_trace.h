// The ring chart's self-test (`Brevane --trace-rings FIXTURE`): does every
// drawn segment follow its ideal wedge, settled, mid-hover and stroked;
// does the hit test give exactly the segment under the pointer, beside
// every edge and along long pointer paths that hover what they hit as the
// view does; and how long a half-finished zoom takes to render. It draws
// the fixture's chart without a window and without an engine, prints its
// result lines on standard output and writes no files.
#pragma once

#include <QPainterPath>
#include <QSizeF>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chart/patch.h"
#include "app/model/app_model.h"
#include "app/offscreen/fixture.h"
#include "app/state/draw_frame.h"

namespace brevane::ui::RingTrace {

using Wedge = kit::Wedge;

// 0 when every check passed, 1 when one failed, 2 when the fixture is
// unreadable or invalid (one line says so).
int run(const std::string& fixture);

// The fixture's model drawing rings at size, nothing hovered, no morph and
// no cached layout.
std::unique_ptr<model::AppModel> model(const Fixture& fixture, QSizeF size);

// The checks; each prints its lines and says whether it passed.
bool geometry(const Fixture& fixture, QSizeF size);
bool hits(const Fixture& fixture, QSizeF size);
bool timing(const Fixture& fixture, QSizeF size);

// A path's outline as points: 17 per line (a close is a line back to the
// subpath's start), 33 per curve, both ends of each included.
std::vector<kit::Point> samples(const QPainterPath& path);

// A path stroked 1 pt wide as the chart's outline is: butt caps, mitre
// joins that bevel where the mitre would pass 10 widths.
QPainterPath stroke(const QPainterPath& path);

// Distance from (x, y) to the wedge's outline: its two arcs (or their
// corners, outside the span) and its two radial edges, which a full ring
// keeps as a seam.
double boundaryDistance(const Wedge& w, double x, double y);

// The id of the wedge the point lies in exactly: the last drawn whose
// wedge holds it, inner radius and start angle included, outer radius and
// end angle not. A steady frame tests each item's resting wedge, as the
// hit test does (the hover enlargement never changes what is under the
// pointer); other frames test the wedge as drawn.
std::optional<std::string> owner(const model::DrawFrame& frame, double x,
                                 double y);

// True, after printing the FAIL line, when id is given and names no node
// of the model's tree.
bool unknown(const model::AppModel& model,
             const std::optional<std::string>& id);

// Run lists of a pointer path: ids ("-" for none) with repeats collapsed;
// and how many runs come back to an id already left, not counting the
// last run of a closed path when it is the first one again.
std::vector<std::string> runs(const std::vector<std::string>& ids);
int returns(const std::vector<std::string>& runs, bool closed);

// How results name an id: its node's name, "unknown id " and the id when
// no node has it, "nothing" for none.
std::string nameOf(const model::AppModel& model,
                   const std::optional<std::string>& id);

// The wedge of an item the trace examines: a ring sector with some depth.
const Wedge* examined(const model::DrawItem& item);

// The item's path as the chart fills it: its shape's true outline when it
// has one, else the polygon through its points.
QPainterPath drawnPath(const model::DrawItem& item);

// Milliseconds to fill the paths grey and stroke them black 1 pt wide
// into a fresh picture of the size and copy its pixels into `pixels`
// (allocated by the caller, before any timing).
double render(const std::vector<QPainterPath>& paths, QSize size,
              std::vector<uchar>& pixels);

// The percentile p (0...1) of the samples: the element at
// round(p * (n - 1)) of the sorted list; 0 for none.
double percentile(std::vector<double> samples, double p);

}  // namespace brevane::ui::RingTrace
