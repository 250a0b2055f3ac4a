/*
 * Stacks a dimming layer, a panel and the panel's outline over a main view. The constructor adopts
 * both widgets and fixes the stacking order; each resize then places all four, the outline sharing
 * the panel's rectangle.
 */
#include "app/offscreen/sheet_composition.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/ui/style/app_palette.h"

namespace brevane::ui {
PaintedLayer::PaintedLayer(QColor colour, std::optional<double> outlineRadius,
                           QWidget* parent)
    : QWidget(parent), colour_(colour), outlineRadius_(outlineRadius) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintedLayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!outlineRadius_) {
    painter.fillRect(rect(), colour_);
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(colour_, 1));
  painter.setBrush(Qt::NoBrush);
  // A 1-wide pen is centred on its path, so moving the path in by half a unit keeps the whole
  // stroke inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                          *outlineRadius_, *outlineRadius_);
}

SheetComposition::SheetComposition(QWidget* main, QWidget* panel, int topInset,
                                   kit::Tokens::Palette t, QWidget* parent)
    : QWidget(parent),
      main_(main),
      dim_(new PaintedLayer(QColor(0, 0, 0, qRound(0.45 * 255)), std::nullopt,
                            this)),
      panel_(panel),
      outline_(new PaintedLayer(Colour(t.rule), 2, this)),
      topInset_(topInset) {
  main_->setParent(this);
  panel_->setParent(this);
  auto* shadow = new QGraphicsDropShadowEffect(panel_);
  shadow->setColor(QColor(0, 0, 0, qRound(0.5 * 255)));
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 8);
  panel_->setGraphicsEffect(shadow);
  // Painted in this order: the window, the dim, the panel, its outline.
  main_->lower();
  // This works only between siblings, so both widgets must have been given this parent first.
  dim_->stackUnder(panel_);
  outline_->raise();
}

void SheetComposition::resizeEvent(QResizeEvent*) {
  main_->setGeometry(rect());
  dim_->setGeometry(rect());
  // In a 1000 by 700 window with inset 50, a panel whose ideal is 600 by 800 gets x 200, width 600
  // and height 650. A panel without a height for its width uses its ideal height, and an inset
  // beyond the window gives height 0.
  const QSize ideal = panel_->sizeHint();
  const int width =
      std::min(std::max(ideal.width(), panel_->minimumWidth()), this->width());
  const int height = std::max(0, std::min(panel_->heightForWidth(width) > 0
                                              ? panel_->heightForWidth(width)
                                              : ideal.height(),
                                          this->height() - topInset_));
  const QRect box((this->width() - width) / 2, topInset_, width, height);
  panel_->setGeometry(box);
  outline_->setGeometry(box);
}

}  // namespace brevane::ui
