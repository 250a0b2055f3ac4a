/*
 * Lays out a row of buttons that take input but draw nothing, and paints the whole row itself from
 * their geometry. Clicks and pointer moves go from a segment to pressed(), entered() or left(),
 * which call the owner's callbacks. The selection is fixed for the picker's life; the hovered
 * level changes only when the owner answers through setHovered().
 */
#include "app/ui/settings/throttle_picker.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/ui/style/fonts.h"

namespace brevane::ui {
namespace {

// Shared by measuring and painting: with two different fonts the labels would no longer fit the
// segments sized for them.
QFont SegmentFont() { return Fonts::sans(11, Fonts::Weight::medium); }

QString LevelLabel(kit::Throttle level) {
  return QString::fromStdString(kit::label(level));
}

// A level missing from the list falls back to index 0, so segment() still returns a button.
std::size_t IndexOf(kit::Throttle level) {
  for (std::size_t i = 0; i < kit::Throttles::allCases.size(); ++i) {
    if (kit::Throttles::allCases[i] == level) return i;
  }
  return 0;
}

}  // namespace

// A segment: input, focus and accessibility; the picker paints it.
class ThrottleSegment : public QAbstractButton {
 public:
  ThrottleSegment(kit::Throttle level, bool selected, ThrottlePicker& picker)
      : QAbstractButton(&picker), level_(level), picker_(picker) {
    setText(LevelLabel(level));
    setAccessibleName(QStringLiteral("Use up to ") + LevelLabel(level));
    // Found again by its name when its form is made again.
    const std::string_view raw = kit::rawValue(level);
    setObjectName(
        QStringLiteral("throttle-") +
        QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
    setCheckable(true);
    setChecked(selected);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // A press of the selected one stays selected: the picker decides.
    connect(this, &QAbstractButton::clicked, this, [this](bool) {
      // A checkable button has already toggled itself when clicked arrives, so the check is put
      // back to the picker's selection before the press is reported.
      setChecked(isSelected());
      picker_.pressed(level_);
    });
    const QFontMetricsF metrics(SegmentFont());
    // Rounded up before padding so the text is not cut: a label 30.2 wide gives 31 + 2 * 8 = 47.
    size_ =
        QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) +
                  2 * ThrottlePicker::kPadX,
              static_cast<int>(std::ceil(metrics.height())) +
                  2 * ThrottlePicker::kPadY);
  }
  QSize sizeHint() const override { return size_; }

 protected:
  // Left empty on purpose: a child paints over its parent, so the stock button look would hide the
  // picker's row.
  void paintEvent(QPaintEvent*) override {}
  void enterEvent(QEnterEvent* event) override {
    picker_.entered(level_);
    QAbstractButton::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    picker_.left(level_);
    QAbstractButton::leaveEvent(event);
  }

 private:
  bool isSelected() const { return picker_.selected() == level_; }

  const kit::Throttle level_;
  ThrottlePicker& picker_;
  QSize size_;
};

ThrottlePicker::ThrottlePicker(kit::Throttle selected,
                               std::optional<kit::Throttle> hovered,
                               Hover onHover, Set set, bool enabled,
                               QWidget* parent)
    : QWidget(parent),
      selected_(selected),
      hovered_(hovered),
      onHover_(std::move(onHover)),
      set_(std::move(set)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  int x = 0;
  // The loop runs over the five slots, so the list of levels must hold at least five, in the order
  // they are to appear. Each segment starts where the one before ends.
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const kit::Throttle level = kit::Throttles::allCases[i];
    auto* s = new ThrottleSegment(level, level == selected, *this);
    s->setGeometry(QRect(QPoint(x, 0), s->sizeHint()));
    x += s->sizeHint().width();
    segments_[i] = s;
  }
  setEnabled(enabled);
}

void ThrottlePicker::setHovered(std::optional<kit::Throttle> level) {
  if (hovered_ == level) return;
  hovered_ = level;
  update();
}

QAbstractButton& ThrottlePicker::segment(kit::Throttle level) const {
  return *segments_[IndexOf(level)];
}

QSize ThrottlePicker::sizeHint() const {
  // QRect::right() is the last column inside, hence the + 1: a segment at x 160, 40 wide, has
  // right() 199 and makes the row 200 wide. One height serves for all, as the segments share a
  // font.
  const QRect last = segments_.back()->geometry();
  return {last.right() + 1, last.height()};
}

void ThrottlePicker::entered(kit::Throttle level) {
  if (onHover_) onHover_(level);
}

// Moving from A to B, if B's enter came first and the owner has set B, A's leave reports B again.
// If the leave comes first, the hovered level is still A and none is reported.
void ThrottlePicker::left(kit::Throttle level) {
  // A leave that comes after the next segment's enter keeps that one.
  if (onHover_) onHover_(hovered_ == level ? std::nullopt : hovered_);
}

void ThrottlePicker::pressed(kit::Throttle level) {
  if (level != selected_ && set_) set_(level);
}

void ThrottlePicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(isEnabled() ? 1.0 : 0.5);
  const QRectF whole(QPointF(0, 0), QSizeF(sizeHint()));
  QPainterPath shape;
  // Drawn in by half a pixel so the one pixel outline falls on whole pixels and stays inside the
  // widget.
  shape.addRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  painter.save();
  // Clipping gives the square fills of the end segments the row's round corners.
  painter.setClipPath(shape);
  const QPalette& pal = palette();
  QColor hover = pal.color(QPalette::PlaceholderText);
  hover.setAlphaF(0.22f);
  painter.setFont(SegmentFont());
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const kit::Throttle level = kit::Throttles::allCases[i];
    const QRect r = segments_[i]->geometry();
    QColor ink = pal.color(QPalette::WindowText);
    // Selection is tested first, so hovering over the selected segment does not shade it.
    if (level == selected_) {
      painter.fillRect(r, pal.color(QPalette::Highlight));
      ink = Qt::white;
    } else if (hovered_ == level) {
      painter.fillRect(r, hover);
    }
    painter.setPen(ink);
    painter.drawText(r, Qt::AlignCenter, segments_[i]->text());
  }
  // Lifts the clip, which would cut off the outer half of the outline. The opacity was set before
  // the save, so a disabled picker's outline stays dimmed.
  painter.restore();
  QColor outline = pal.color(QPalette::PlaceholderText);
  outline.setAlphaF(0.35f);
  painter.setPen(QPen(outline, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shape);
}

}  // namespace brevane::ui
