/*
 * Draws one line of text at an anchored point by working out where its baseline starts.
 */
#include "app/ui/style/plot_text.h"

#include <QFontMetricsF>
#include <QPainter>

namespace brevane::ui {

void DrawAnchored(QPainter& painter, const QString& text, const QFont& font,
                  const QColor& colour, double x, double y, double ax,
                  double ay) {
  const QFontMetricsF metrics(font);
  const double w = metrics.horizontalAdvance(text);
  const double top = y - ay * metrics.height();
  painter.setFont(font);
  painter.setPen(colour);
  // drawText takes the baseline's left end, hence the ascent; anchors of 0.5 centre the text.
  painter.drawText(QPointF(x - ax * w, top + metrics.ascent()), text);
}

}  // namespace brevane::ui
