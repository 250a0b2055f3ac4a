// Drawing the flat pig with QPainter. The pig is drawn in the painter's
// current coordinates in pig units (the 36 x 28 box); the caller maps the
// box onto its target.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include "app/chart/pig.h"

namespace brevane::ui {

// The part as a path (the tail, belt and tick are open paths to stroke).
QPainterPath PigPath(const kit::PigPathPart& part);

// Fills the body parts, strokes the tail and strain marks, then erases the
// eye, nostril and belt crease with the Clear mode. The erasing clears
// whatever the painter's device holds there, so draw into a layer of the
// pig's own (PigLayer) when something lies beneath.
void DrawPig(QPainter& painter, const kit::PigShape& shape,
             const QColor& colour);

// The pig alone on a transparent image of the given pixel size, the box
// scaled to fill it (so give it the box's 36:28 proportion).
QImage PigLayer(const kit::PigShape& shape, const QColor& colour, QSize px);
// The same on an image of that size, the box placed by the transform from
// pig units to the image's pixels.
QImage PigLayer(const kit::PigShape& shape, const QColor& colour, QSize px,
                const QTransform& boxToPixels);

}  // namespace brevane::ui
