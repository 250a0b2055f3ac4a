// The hatching of shared space, in the chart and in the explain panel's
// share picture: 45-degree lines rising to the right through the shape's
// top-left corner, about 5.6 px apart along x (4 across the lines), in the
// dark palette's ink at 0.35, 1.2 px wide, cut off at the shape's edges.
#pragma once

class QPainter;
class QPainterPath;

namespace brevane::ui::Hatch {

// Fills shape with the hatching; an empty shape or one with a coordinate
// that is no number draws nothing.
void fill(QPainter& painter, const QPainterPath& shape);

}  // namespace brevane::ui::Hatch
