// Text as the chart places it: a point and two anchors, the share of the
// text's width and of its height that falls before the point.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <string_view>

#include "app/chart/plot_paint.h"

class QPainter;

namespace brevane::ui {

// Draws text so that the point at (ax of its width, ay of its height)
// lands on (x, y).
void DrawAnchored(QPainter& painter, const QString& text, const QFont& font,
                  const QColor& colour, double x, double y, double ax,
                  double ay);

// The model's UTF-8 text as the painter takes it.
inline QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The chart's colours: always the dark palette, whatever the application's.
inline const kit::Tokens::Palette& Tokens() {
  return kit::PlotPaint::palette();
}

}  // namespace brevane::ui
