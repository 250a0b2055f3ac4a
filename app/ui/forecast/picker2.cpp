/*
 * Draws a row of text options with one highlighted and reports which one is clicked. Option widths
 * are measured once in the constructor, and sizeHint, optionRect, painting and hit testing all
 * build on them. A click only emits the index; the highlight moves when the owner calls
 * setSelected.
 */
#include "app/ui/forecast/picker2.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"

namespace brevane::ui {
namespace {

constexpr double kPickerPadX = 9;
constexpr double kPickerPadY = 4;
constexpr int kPickerFont = 11;
constexpr double kPickerDisabledOpacity = 0.4;

QFont PickerFont() { return Fonts::sans(kPickerFont, Fonts::Weight::medium); }

}  // namespace

Picker2::Picker2(std::vector<QString> options, QString selected,
                 const kit::Tokens::Palette& palette, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      selected_(std::move(selected)),
      palette_(palette) {
  const QFontMetricsF metrics(PickerFont());
  for (const QString& option : options_) {
    widths_.push_back(metrics.horizontalAdvance(option) + 2 * kPickerPadX);
  }
  // Must follow the loop above, since sizeHint adds up the measured widths.
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_Hover, false);
}

void Picker2::setSelected(const QString& selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

QSize Picker2::sizeHint() const {
  double width = 0;
  for (double w : widths_) width += w;
  const double height = QFontMetricsF(PickerFont()).height() + 2 * kPickerPadY;
  // The outline's half pixel on each side.
  return {static_cast<int>(std::ceil(width)) + 1,
          static_cast<int>(std::ceil(height)) + 1};
}

QRectF Picker2::optionRect(std::size_t index) const {
  // Starts half a pixel in, inside the outline. With widths 30 and 40, option 1 begins at 30.5; an
  // index past the end gives an empty box at the right end.
  double x = 0.5;
  for (std::size_t i = 0; i < index && i < widths_.size(); ++i) x += widths_[i];
  const double w = index < widths_.size() ? widths_[index] : 0;
  return {x, 0.5, w, height() - 1.0};
}

void Picker2::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(kPickerDisabledOpacity);
  painter.setFont(PickerFont());
  for (std::size_t i = 0; i < options_.size(); ++i) {
    const QRectF box = optionRect(i);
    const bool chosen = options_[i] == selected_;
    if (chosen) painter.fillRect(box, Colour(palette_.ink));
    painter.setPen(Colour(chosen ? palette_.bg : palette_.ink2));
    painter.drawText(box, Qt::AlignCenter, options_[i]);
  }
  // The outline comes last so that the chosen option's fill can't cover it, and the half-pixel
  // inset puts its one-pixel pen on whole pixels.
  painter.setPen(QPen(Colour(palette_.rule), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0),
                          kit::Tokens::radius, kit::Tokens::radius);
}

void Picker2::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (std::size_t i = 0; i < options_.size(); ++i) {
    // Boxes include their edges, so a point on a shared edge goes to the earlier option. A release
    // outside all boxes emits nothing, while one on the selected option still emits.
    if (optionRect(i).contains(event->position())) {
      emit picked(static_cast<int>(i));
      return;
    }
  }
}

void Picker2::changeEvent(QEvent* event) {
  // The enabled state decides the opacity in paintEvent, so a change needs a repaint.
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

}  // namespace brevane::ui
