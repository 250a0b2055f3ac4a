/*
 * Turns scan counts and clock times into ring geometry and paints it. The fraction functions and
 * spinnerStart yield the two optional values of a Picture, and the paint functions draw the track
 * first, then progress, then the spinner, so that later strokes cover earlier ones. Nothing is
 * remembered between frames, and each paint function restores the painter it was given.
 */
#include "app/ui/scan/scan_ring.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "app/ui/style/app_palette.h"

namespace brevane::ui::ScanRing {
namespace {

constexpr double kTau = 2 * std::numbers::pi;
// Angles grow clockwise from 3 o'clock, so the top of the ring is a quarter turn back.
constexpr double kTwelve = -std::numbers::pi / 2;

// 2001-01-01T00:00:00Z, the reference date of the spinner's clock.
constexpr kit::Time kSpinEpoch = kit::Time(std::chrono::seconds(978'307'200));

// Flat caps end a stroke exactly at its angle. Other caps would add half the pen width at both
// ends and make a small fraction look larger.
QPen RingPen(const QColor& colour, double width) {
  return QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// r is the middle of the stroke, which covers half the width on either side of it.
void StrokeCircle(QPainter& painter, QPointF centre, double r,
                  const QColor& colour, double width) {
  painter.setPen(RingPen(colour, width));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(centre, r, r);
}

// The progress arc from 12 o'clock and the spinner, each one stroke.
void StrokeRingArcs(QPainter& painter, QPointF centre, double r, double width,
                    const ScanRing::Picture& picture, const QColor& progress,
                    const QColor& spinner) {
  if (picture.fraction) {
    painter.strokePath(
        ScanRing::arc(centre, r, kTwelve, kTwelve + kTau * *picture.fraction),
        RingPen(progress, width));
  }
  if (picture.spinner) {
    painter.strokePath(
        ScanRing::arc(centre, r, *picture.spinner,
                      *picture.spinner + ScanRing::kSpinnerLength),
        RingPen(spinner, width));
  }
}

}  // namespace

double spinSeconds(kit::Time t) {
  // Whole nanoseconds keep the remainder exact however far t lies from
  // the reference date, and before it the phase still runs forward.
  constexpr std::int64_t kTurn = 1'600'000'000;
  // The remainder takes the sign of the dividend, so 400 ms before the reference date gives -0.4
  // s, and adding a turn makes it 1.2 s. kTurn has to match kSpinSeconds, or spinnerStart would
  // jump at the end of a turn.
  std::int64_t ns = (t - kSpinEpoch).count() % kTurn;
  if (ns < 0) ns += kTurn;
  return static_cast<double>(ns) / 1e9;
}

double spinnerStart(kit::Time t) {
  return spinSeconds(t) / kSpinSeconds * kTau + kTwelve;
}

double loaderFraction(double done, double total) {
  // Written as a negation so that a total that is NaN also ends here.
  if (!(total > 0)) return 0;
  const double q = done / total;
  // Reached by a NaN count or by infinity over infinity. Clamping would pass the NaN on to the
  // arc.
  if (std::isnan(q)) return 1;
  return std::clamp(q, 0.0, 1.0);
}

double capsuleFraction(double done, double total) {
  if (!(total > 0)) return kSliver;
  const double q = done / total;
  if (std::isnan(q)) return 1;
  return std::clamp(q, kSliver, 1.0);
}

QPainterPath arc(QPointF centre, double r, double from, double to) {
  // Qt counts degrees anticlockwise on screen; these angles run clockwise.
  const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
  // The top, -pi/2, becomes Qt's 90 degrees, and a quarter of progress becomes a sweep of -90.
  const double start = -from * 180 / std::numbers::pi;
  const double sweep = -(to - from) * 180 / std::numbers::pi;
  QPainterPath path;
  // Without this move, arcTo would draw a line from the path's origin to the start of the arc.
  path.arcMoveTo(box, start);
  path.arcTo(box, start, sweep);
  return path;
}

QPainterPath ticks(QPointF centre, double r) {
  QPainterPath path;
  for (int i = 0; i < 60; ++i) {
    const double a = kTau * i / 60;
    const double outer = r + (i % 5 == 0 ? 12 : 9);
    const QPointF dir(std::cos(a), std::sin(a));
    path.moveTo(centre + dir * (r + 6));
    path.lineTo(centre + dir * outer);
  }
  return path;
}

void paintLoader(QPainter& painter, QSizeF size, const Picture& picture,
                 const kit::Tokens::Palette& t) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QPointF centre(size.width() / 2, size.height() / 2);
  const double c = std::min(size.width(), size.height()) / 2 - 8;
  StrokeCircle(painter, centre, c, Colour(t.rule), 6);
  QColor tick = Colour(t.ink2);
  tick.setAlphaF(0.6f);
  painter.strokePath(ticks(centre, c), RingPen(tick, 0.75));
  StrokeRingArcs(painter, centre, c, 6, picture, Colour(t.ink2),
                 Colour(t.signal));
  painter.restore();
}

void paintCapsule(QPainter& painter, QSizeF size, const Picture& picture,
                  const kit::Tokens::Palette& t) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QPointF centre(size.width() / 2, size.height() / 2);
  // With a 2 px stroke the ring's outer edge stays half a pixel inside the canvas.
  const double r = std::min(size.width(), size.height()) / 2 - 1.5;
  StrokeCircle(painter, centre, r, Colour(t.rule), 2);
  StrokeRingArcs(painter, centre, r, 2, picture, Colour(t.ink),
                 Colour(t.signal));
  painter.restore();
}

}  // namespace brevane::ui::ScanRing
