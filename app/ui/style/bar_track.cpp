/*
 * Computes the two rows of a bar and paints the parts of its track. Callers take the track from
 * trackRow and pass it to the painting functions, whose x counts from the track's left edge, not
 * the bar's.
 */
#include "app/ui/style/bar_track.h"

#include <QPainter>
#include <algorithm>

#include "app/ui/style/fonts.h"

namespace brevane::ui::BarTrack {

// A bar 200 wide and 40 high has a stack of 14 + 4 + 12 = 30, so the track starts 5 below the top,
// 7 in from the left, and is 186 wide. A bar narrower than both insets gets width 0, not a
// negative one.
QRectF trackRow(const QRectF& bar) {
  const double stack = kTrackHeight + kRowSpacing + kLabelHeight;
  const double top = bar.top() + (bar.height() - stack) / 2;
  return QRectF(bar.left() + kEndInset, top,
                std::max(bar.width() - 2 * kEndInset, 0.0), kTrackHeight);
}

QRectF labelRow(const QRectF& bar) {
  const QRectF track = trackRow(bar);
  return QRectF(bar.left(), track.bottom() + kRowSpacing, bar.width(),
                kLabelHeight);
}

QFont labelFont() { return Fonts::mono(10); }

void fill(QPainter& painter, const QRectF& track, double x, double w, double h,
          const QColor& colour) {
  painter.fillRect(QRectF(track.left() + x, track.center().y() - h / 2, w, h),
                   colour);
}

void tick(QPainter& painter, const QRectF& track, double x, double h,
          const QColor& colour) {
  fill(painter, track, x - 0.5, 1, h, colour);
}

// The painter's state is saved and restored, so the antialiasing, brush and pen set here don't
// reach the caller's next drawing.
void handle(QPainter& painter, const QRectF& track, double x,
            const QColor& fill, const QColor& outline, double outlineWidth) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(fill);
  if (outlineWidth > 0) {
    painter.setPen(QPen(outline, outlineWidth));
  } else {
    painter.setPen(Qt::NoPen);
  }
  // The outline is stroked inside the circle's frame, as a stroked border.
  const double r = (kHandle - outlineWidth) / 2;
  painter.drawEllipse(QPointF(track.left() + x, track.center().y()), r, r);
  painter.restore();
}

}  // namespace brevane::ui::BarTrack
