/*
 * Measures and paints a one-line text button. Size and drawing use the same font, so the text fits
 * the box measured for it. The widget holds its title twice: as given, for measuring and drawing,
 * and with each "&" doubled, as the base class's text.
 */
#include "app/ui/style/panel_button.h"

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

QFont PanelButtonFont() { return Fonts::sans(12, Fonts::Weight::medium); }

}  // namespace

QSize PanelButtonStyle::sizeFor(const QString& title) const {
  const QFontMetricsF metrics(PanelButtonFont());
  // Rounded up so that no fraction of a pixel is lost: a title 50.2 wide gives 51 + 16 = 67.
  return QSize(
      static_cast<int>(std::ceil(metrics.horizontalAdvance(title))) + 2 * kPadX,
      static_cast<int>(std::ceil(metrics.height())) + 2 * kPadY);
}

void PanelButtonStyle::paint(QPainter& painter, const QRectF& rect,
                             const QString& title, bool pressed,
                             bool enabled) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The factors multiply with the opacity the caller has already set, and restore() brings that
  // back.
  painter.setOpacity(painter.opacity() * (pressed ? kPressedOpacity : 1) *
                     DimmedWhenDisabled::opacity(enabled));
  // The 1 px outline is centred on the edge, half of it inside.
  const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, kit::Tokens::radius, kit::Tokens::radius);
  if (primary) painter.fillPath(shape, Colour(t.ink));
  painter.strokePath(shape, QPen(Colour(primary ? t.ink : t.rule), 1));
  painter.setPen(Colour(primary ? t.bg : t.ink));
  painter.setFont(PanelButtonFont());
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, title);
  painter.restore();
}

PanelButton::PanelButton(const QString& title, PanelButtonStyle style,
                         QWidget* parent)
    : QAbstractButton(parent), title_(title), style_(style) {
  // QAbstractButton makes a shortcut from a single "&" in its text, so it gets the escaped form.
  setText(PlainTitle(title));
  setAccessibleName(title);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::ArrowCursor);
}

void PanelButton::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  setText(PlainTitle(title));
  setAccessibleName(title);
  // The size hint depends on the title, so the layout has to ask for it again; update() alone
  // would only repaint.
  updateGeometry();
  update();
}

QSize PanelButton::sizeHint() const { return style_.sizeFor(title_); }

void PanelButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style_.paint(painter, QRectF(rect()), title_, isDown(), isEnabled());
}

}  // namespace brevane::ui
