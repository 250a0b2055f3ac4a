#include "app/ui/pig/pig_view.h"

#include <QPainter>
#include <cmath>

#include "app/chart/pig.h"
#include "app/ui/pig/pig_paint.h"

namespace brevane::ui {

PigView::PigView(double fatness, double height, QColor colour, QWidget* parent)
    : QWidget(parent),
      fatness_(fatness),
      // A height that is no number or not positive draws nothing.
      height_(std::isfinite(height) && height > 0 ? height : 0),
      colour_(colour) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(QString());
}

void PigView::set(double fatness, QColor colour) {
  if (fatness == fatness_ && colour == colour_) return;
  fatness_ = fatness;
  colour_ = colour;
  update();
}

QSize PigView::sizeHint() const {
  const double width = height_ * kit::Pig::kBoxWidth / kit::Pig::kBoxHeight;
  return QSize(static_cast<int>(std::lround(std::min(width, 4096.0))),
               static_cast<int>(std::lround(std::min(height_, 4096.0))));
}

void PigView::paintEvent(QPaintEvent*) {
  const QSize box = sizeHint();
  if (box.isEmpty()) return;
  const double scale = devicePixelRatioF();
  const QSize px(static_cast<int>(std::lround(box.width() * scale)),
                 static_cast<int>(std::lround(box.height() * scale)));
  // The erased eye and crease must show what lies under the pig, so the
  // pig is drawn alone into a layer first.
  QImage layer = PigLayer(kit::Pig::shape(fatness_), colour_, px);
  layer.setDevicePixelRatio(scale);
  QPainter painter(this);
  painter.drawImage(
      QPointF((width() - box.width()) / 2.0, (height() - box.height()) / 2.0),
      layer);
}

}  // namespace brevane::ui
