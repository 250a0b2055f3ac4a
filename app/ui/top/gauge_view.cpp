/*
 * Draws a half-circle dial with a needle for the used share of a disk. The share runs along angles
 * from pi at the left end to 2 pi at the right, passing over the top. set() stores new values and
 * asks for a repaint; paintEvent() derives the whole picture from them and the widget's size,
 * layer by layer, so later strokes cover earlier ones.
 */
#include "app/ui/top/gauge_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/format/rounding.h"
#include "app/ui/scan/scan_ring.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTrackWidth = 5;

// Qt's y axis points down, so angles between pi and 2 pi lie above the centre: 1.5 pi is straight
// up.
QPointF OnDial(QPointF centre, double r, double angle) {
  return {centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle)};
}

}  // namespace

GaugeView::GaugeView(double used, bool filling, kit::Tokens::Palette t,
                     QWidget* parent)
    : QWidget(parent), used_(used), filling_(filling), t_(t) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(Q(label(used_)));
}

void GaugeView::set(double used, bool filling) {
  if (used == used_ && filling == filling_) return;
  used_ = used;
  filling_ = filling;
  setAccessibleName(Q(label(used_)));
  update();
}

std::string GaugeView::label(double used) {
  return "Disk " + std::to_string(kit::RoundedWhole(used * 100)) +
         " percent full";
}

void GaugeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  const double w = width();
  const double h = height();
  const QPointF centre(w / 2, h - 2);
  // The 8 taken off is the reach of the longest ticks, which keeps them within the sides.
  const double r = std::min(h, w / 2) - 8;
  // A share that is no number stands at 0, as an unknown disk does.
  const double f = std::isnan(used_) ? 0 : std::clamp(used_, 0.0, 1.0);
  // A share of 0.25 gives 1.25 pi, and 0.5 points straight up.
  const double a = kPi + f * kPi;

  auto stroke = [&](const QPainterPath& path, QColor colour, double width,
                    Qt::PenCapStyle cap = Qt::FlatCap) {
    QPen pen(colour, width, Qt::SolidLine, cap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawPath(path);
  };
  stroke(ScanRing::arc(centre, r, kPi, 2 * kPi), Colour(t_.rule), kTrackWidth);
  QColor warning = Colour(t_.signal);
  warning.setAlphaF(0.4f);
  // Covers the last twentieth of the dial, from a share of 0.95.
  stroke(ScanRing::arc(centre, r, 1.95 * kPi, 2 * kPi), warning, kTrackWidth);
  if (f > 0) {
    stroke(ScanRing::arc(centre, r, kPi, a), Colour(t_.ink2), kTrackWidth);
  }
  // Runs from the needle to the full end, inside the track; a full disk leaves no arc to draw.
  if (filling_ && f < 1) {
    QPen dashed(Colour(t_.signal), 1, Qt::CustomDashLine, Qt::FlatCap,
                Qt::MiterJoin);
    dashed.setMiterLimit(10);
    // Qt counts dashes in pen widths: 2 on, 3 off at width 1.
    dashed.setDashPattern({2, 3});
    painter.setPen(dashed);
    painter.drawPath(ScanRing::arc(centre, r - 9, a, 2 * kPi));
  }
  QPainterPath ticks;
  // Eleven ticks mark the tenths; those at 0, 5 and 10 are longer.
  for (int i = 0; i <= 10; ++i) {
    const double theta = kPi + (i / 10.0) * kPi;
    ticks.moveTo(OnDial(centre, r + 3, theta));
    ticks.lineTo(OnDial(centre, r + (i % 5 == 0 ? 8 : 6), theta));
  }
  stroke(ticks, Colour(t_.ink2), 0.75);
  QPainterPath needle;
  needle.moveTo(centre);
  needle.lineTo(OnDial(centre, r - 6, a));
  stroke(needle, Colour(t_.signal), 1.5, Qt::RoundCap);
  // stroke() leaves its pen set, which would outline the hub.
  painter.setPen(Qt::NoPen);
  painter.setBrush(Colour(t_.signal));
  painter.drawEllipse(centre, 2.5, 2.5);
}

}  // namespace brevane::ui
