// One drawing made in horizontal bands of the picture, a thread each.
//
// A rings frame of a large tree is hundreds of antialiased wedges, their
// change bands and outlines: the rasteriser's work, which no change of
// the shapes may cut without moving a pixel. Split by rows, it spreads
// over the cores instead. Every band paints into the same pixels as the
// painter it stands in for, through a painter of its own that has the
// same transform, hints and state, clipped to the band's rows: each pixel
// belongs to one band only and sees the same fills in the same order with
// the same coverage, so the picture is the one the painter would make
// alone.
#pragma once

#include <functional>

class QPainter;
class QRectF;

namespace brevane::ui::BandedPaint {

// The bands worth making on this machine: one per core, four at most.
int machineBands();

// What paints one band: its painter, and the band's box in the painter's
// own coordinates (what lies wholly outside it may be left out).
using Draw = std::function<void(QPainter& band, const QRectF& area)>;

// Runs draw once per band, on up to four threads (this one among them),
// and returns once all are done. Draws nothing and returns false where the
// painter's pixels cannot be shared out so: fewer than two bands, a target
// that is not a raster image of 32-bit pixels, a clip the painter was
// given, a transform with no inverse. draw must touch only what is safe
// from several threads at once.
bool paint(QPainter& painter, int bands, const Draw& draw);

}  // namespace brevane::ui::BandedPaint
