/*
 * Paints a finished rescan's result as a pill-shaped button. The chip's freed flag picks the
 * colour, the tooltip and the accessible description together, and a click runs the callback given
 * at construction.
 */
#include "app/ui/scan/scan_chip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {
namespace {

constexpr int kChipPadX = 9;
constexpr int kChipPadY = 4;

QFont ChipFont() { return Fonts::sans(12, Fonts::Weight::medium); }

}  // namespace

ScanChip::ScanChip(kit::ScanTransition::Chip chip, std::function<void()> action,
                   kit::Tokens::Palette t, QWidget* parent)
    : QAbstractButton(parent), chip_(std::move(chip)), t_(t) {
  setText(PlainTitle(Q(chip_.text)));
  const QString help = chip_.freed ? kFreedHelp : kAddedHelp;
  setToolTip(PlainToolTip(help));
  setAccessibleName(Q(chip_.text));
  setAccessibleDescription(help);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
    // Calling an empty std::function throws, so a chip built without an action needs this test.
    if (action) action();
  });
}

QColor ScanChip::colour() const {
  return Colour(chip_.freed ? t_.free : t_.signal);
}

QSize ScanChip::sizeHint() const {
  // Measured with the font that paintEvent sets; the two must stay the same or the text no longer
  // fits its padding. Text 150.3 px wide gives 151 + 18 = 169.
  const QFontMetricsF metrics(ChipFont());
  return {
      static_cast<int>(std::ceil(metrics.horizontalAdvance(Q(chip_.text)))) +
          2 * kChipPadX,
      static_cast<int>(std::ceil(metrics.height())) + 2 * kChipPadY};
}

void ScanChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor c = colour();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Half the height turns the ends into semicircles: a widget 24 px high has a 23 px box and a
  // radius of 11.5.
  const double radius = box.height() / 2;
  QColor fill = c;
  fill.setAlphaF(0.12f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(box, radius, radius);
  QColor stroke = c;
  stroke.setAlphaF(0.5f);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(stroke, 1));
  painter.drawRoundedRect(box, radius, radius);
  painter.setFont(ChipFont());
  painter.setPen(c);
  painter.drawText(QRectF(rect()), Qt::AlignCenter, Q(chip_.text));
}

}  // namespace brevane::ui
