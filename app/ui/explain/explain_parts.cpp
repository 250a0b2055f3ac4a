/*
 * Paints the small widgets of the explain panel by hand with QPainter. Each widget's size hint and
 * paint code measure text with the same font and the same gaps, so a widget given its hinted size
 * has room for its whole text. Elided text is worked out from the current width whenever it is
 * asked for and is never stored. State is small: the strings and colours are set at construction,
 * and the toggle's open flag is the one thing that changes later, through its setter.
 */
#include "app/ui/explain/explain_parts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/glyphs.h"
#include "app/ui/style/plain_text.h"

namespace brevane::ui::ExplainParts {
namespace {

constexpr int kChipPadX = 7;
constexpr int kChipPadY = 5;
constexpr int kChipSpacing = 6;
constexpr int kToggleSpacing = 6;
constexpr int kChevronPixels = 9;

// Rounds up because text advances are fractional while widget sizes are whole pixels: a 61.2 px
// text needs 62, and at 61 it would already be elided.
int Ceil(double value) { return static_cast<int>(std::ceil(value)); }

QFont ChipFont() { return Fonts::mono(11); }
QFont ToggleFont() { return Fonts::mono(12); }

}  // namespace

MiddleElided::MiddleElided(const QString& text, const kit::Tokens::Palette& t,
                           QWidget* parent)
    : QWidget(parent), text_(text), colour_(Colour(t.ink2)) {
  // The font is set on the widget because shown() and the size hints measure with font(), and the
  // painter starts out with the same font.
  setFont(Fonts::mono(11));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(text);
}

QString MiddleElided::shown() const {
  return QFontMetricsF(font()).elidedText(text_, Qt::ElideMiddle, width());
}

QSize MiddleElided::sizeHint() const {
  const QFontMetricsF metrics(font());
  return QSize(Ceil(metrics.horizontalAdvance(text_)), Ceil(metrics.height()));
}

// A minimum width of 0 lets a layout squeeze the row below its text's width; shown() then shortens
// the text. The height does not give way.
QSize MiddleElided::minimumSizeHint() const {
  return QSize(0, sizeHint().height());
}

void MiddleElided::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(colour_);
  painter.drawText(
      rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown());
}

Chip::Chip(const QString& name, const QString& value,
           const kit::Tokens::Palette& t, QWidget* parent)
    : QWidget(parent), name_(name), value_(value), t_(t) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(name + " " + value);
}

// Only the sum of the text widths is rounded up, which leaves shownValue() enough room. With a
// name of 30.2 and a value of 40.3, the sum with the gap is 76.5, so the hint is 77 + 14 = 91.
QSize Chip::sizeHint() const {
  const QFontMetricsF metrics(ChipFont());
  return QSize(Ceil(metrics.horizontalAdvance(name_) + kChipSpacing +
                    metrics.horizontalAdvance(value_)) +
                   2 * kChipPadX,
               Ceil(metrics.height()) + 2 * kChipPadY);
}

// The name in full, the gap and a single "…" in place of the value.
QSize Chip::minimumSizeHint() const {
  const QFontMetricsF metrics(ChipFont());
  return QSize(Ceil(metrics.horizontalAdvance(name_) + kChipSpacing +
                    metrics.horizontalAdvance(QChar(0x2026))) +
                   2 * kChipPadX,
               sizeHint().height());
}

// What the padding, the name and the gap leave over goes to the value: at width 91 with a name of
// 30.2 that is 91 - 14 - 30.2 - 6 = 40.8. A chip narrower than its name would give a negative
// room, so it stops at 0.
QString Chip::shownValue() const {
  const QFontMetricsF metrics(ChipFont());
  const double room =
      width() - 2 * kChipPadX - metrics.horizontalAdvance(name_) - kChipSpacing;
  return metrics.elidedText(value_, Qt::ElideRight, std::max(room, 0.0));
}

// The strings never change after construction, so the width alone decides whether the value is
// cut, and a resize is the moment to set or clear the tooltip. An empty string means no tooltip.
void Chip::resizeEvent(QResizeEvent*) {
  setToolTip(shownValue() == value_ ? QString()
                                    : PlainToolTip(name_ + " " + value_));
}

void Chip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath outline;
  // A 1 px pen is centred on its path, so the outline is moved in by half a pixel. In a chip 91
  // wide it runs from 0.5 to 90.5 and the stroke fills whole pixel columns at both edges instead
  // of being half cut off.
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                         kit::Tokens::radius, kit::Tokens::radius);
  painter.strokePath(outline, QPen(Colour(t_.rule), 1));
  const QFontMetricsF metrics(ChipFont());
  painter.setFont(ChipFont());
  const double nameWidth = metrics.horizontalAdvance(name_);
  const QRectF line(kChipPadX, kChipPadY, width() - 2 * kChipPadX,
                    height() - 2 * kChipPadY);
  painter.setPen(Colour(t_.ink));
  painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   name_);
  painter.setPen(Colour(t_.ink2));
  // The value starts after the name and the gap, the same terms shownValue() subtracts, so the
  // elided text ends before the right padding.
  painter.drawText(line.adjusted(nameWidth + kChipSpacing, 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   shownValue());
}

UnderlinedSize::UnderlinedSize(const kit::Tokens::Palette& t, QWidget* parent)
    : QLabel(parent), free_(Colour(t.free)) {
  // Without this QLabel guesses the format and could read markup in the text.
  setTextFormat(Qt::PlainText);
  setFont(Fonts::sans(13, Fonts::Weight::medium));
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, Colour(t.ink));
  setPalette(palette);
  setContentsMargins(0, kUnderlineDrop, 0, kUnderlineDrop);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void UnderlinedSize::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  const QFontMetricsF metrics(font());
  const QRect text = contentsRect();
  QPainter painter(this);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a text frame 16 high
  // below the 4 px top margin, bottom() is 19 and the bar starts at 19 + 1 + 4 - 2 = 22. It ends
  // at 24, the widget's lower edge, so it stays inside the bottom margin.
  painter.fillRect(
      QRectF(text.left(), text.bottom() + 1 + kUnderlineDrop - kUnderlineHeight,
             metrics.horizontalAdvance(this->text()), kUnderlineHeight),
      free_);
}

// A click does not turn the chevron by itself: expanded_ changes only in setExpanded(), so the
// owner has to call that in answer to the button's signals.
VerdictToggle::VerdictToggle(const kit::Tokens::Palette& t, QWidget* parent)
    : QAbstractButton(parent), ink2_(Colour(t.ink2)) {
  setText(kTitle);
  setAccessibleName(kTitle);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::ArrowCursor);
}

// Only a repaint is needed, since sizeHint() is the same in both states.
void VerdictToggle::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  update();
}

QSize VerdictToggle::sizeHint() const {
  const QFontMetricsF metrics(ToggleFont());
  // Room for either chevron, so the words do not move when it turns.
  const QSizeF down = Glyphs::size(Glyphs::Symbol::chevronDown, kChevronPixels);
  const QSizeF right =
      Glyphs::size(Glyphs::Symbol::chevronRight, kChevronPixels);
  const double glyph = std::max(down.width(), right.width());
  return QSize(Ceil(glyph + kToggleSpacing + metrics.horizontalAdvance(kTitle)),
               Ceil(std::max(metrics.height(),
                             std::max(down.height(), right.height()))));
}

void VerdictToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const Glyphs::Symbol symbol =
      expanded_ ? Glyphs::Symbol::chevronDown : Glyphs::Symbol::chevronRight;
  const QSizeF down = Glyphs::size(Glyphs::Symbol::chevronDown, kChevronPixels);
  const QSizeF right =
      Glyphs::size(Glyphs::Symbol::chevronRight, kChevronPixels);
  // The slot must be worked out as in sizeHint(). The narrower chevron is centred in it: with
  // widths 9 and 5, the 5 px one starts at x 2 and the words start at 15 either way.
  const double slot = std::max(down.width(), right.width());
  const QSizeF glyph = Glyphs::size(symbol, kChevronPixels);
  Glyphs::draw(
      painter, symbol,
      QRectF((slot - glyph.width()) / 2, (height() - glyph.height()) / 2,
             glyph.width(), glyph.height()),
      ink2_, Fonts::Weight::semibold);
  painter.setFont(ToggleFont());
  painter.setPen(ink2_);
  painter.drawText(QRectF(slot + kToggleSpacing, 0, width(), height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   kTitle);
}

}  // namespace brevane::ui::ExplainParts
