// What the time bar and the history bar share: a 14 pt track row with a
// 2 pt line, a highlighted stretch, 1 pt ticks and 12 pt handles, over a
// row of small monospaced labels. The track keeps a handle's radius and
// outline free at both ends, so a handle on the first or last stop is
// drawn whole inside the widget.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace brevane::ui::BarTrack {

inline constexpr double kTrackHeight = 14;
inline constexpr double kLabelHeight = 12;
inline constexpr double kRowSpacing = 4;
inline constexpr double kHandle = 12;
// A handle's radius and half its outline.
inline constexpr double kEndInset = 7;

// The track row inside a bar of this rectangle: the two rows sit centred
// in its height; the track's width is the bar's less the end insets.
QRectF trackRow(const QRectF& bar);
// The label row under that track, as wide as the bar.
QRectF labelRow(const QRectF& bar);
QFont labelFont();

// A bar of height h centred on the track's middle, from x to x + w.
void fill(QPainter& painter, const QRectF& track, double x, double w, double h,
          const QColor& colour);
// A 1 pt tick centred on x.
void tick(QPainter& painter, const QRectF& track, double x, double h,
          const QColor& colour);
// A 12 pt circle centred on x; an outline of width outline when given.
void handle(QPainter& painter, const QRectF& track, double x,
            const QColor& fill, const QColor& outline, double outlineWidth);

}  // namespace brevane::ui::BarTrack
