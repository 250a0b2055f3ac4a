/*
 * A button that paints its own outline and title. Measuring and painting share one font, so the
 * requested size matches the text drawn.
 */
#include "app/ui/style/notice_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/ui/style/app_palette.h"
#include "app/ui/style/dimmed_when_disabled.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plain_text.h"

namespace brevane::ui {
namespace {

QFont NoticeButtonFont() { return Fonts::sans(10, Fonts::Weight::medium); }

}  // namespace

NoticeButton::NoticeButton(const QString& title, bool dimsWhenDisabled,
                           kit::Tokens::Palette t, QWidget* parent)
    : QAbstractButton(parent), title_(title), dims_(dimsWhenDisabled), t_(t) {
  // The base class gets the PlainTitle form, while sizing and painting use title_ as given.
  setText(PlainTitle(title));
  setAccessibleName(title);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double NoticeButton::drawnOpacity() const {
  return dims_ ? DimmedWhenDisabled::opacity(*this) : 1;
}

QSize NoticeButton::sizeHint() const {
  // Rounded up before the padding is added: a title 40.2 px wide asks for 41 + 12 = 53 px.
  const QFontMetricsF metrics(NoticeButtonFont());
  return QSize(
      static_cast<int>(std::ceil(metrics.horizontalAdvance(title_))) + 12,
      static_cast<int>(std::ceil(metrics.height())) + 4);
}

void NoticeButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setOpacity(drawnOpacity());
  // Inset by half a pixel, the 1 px stroke covers whole pixels along the straight edges and stays
  // inside the widget.
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                         kit::Tokens::radius, kit::Tokens::radius);
  painter.strokePath(outline, QPen(Colour(t_.rule), 1));
  painter.setFont(NoticeButtonFont());
  painter.setPen(Colour(t_.ink));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, title_);
}

}  // namespace brevane::ui
