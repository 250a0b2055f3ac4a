// Text as the chart places it: a point and two anchors, the share of the
// text's width and of its height that falls before the point.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;

namespace brevane::ui {

// Draws text so that the point at (ax of its width, ay of its height)
// lands on (x, y).
void DrawAnchored(QPainter& painter, const QString& text, const QFont& font,
                  const QColor& colour, double x, double y, double ax,
                  double ay);

}  // namespace brevane::ui
