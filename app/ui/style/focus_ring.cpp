/*
 * Draws a ring over whichever control of a window got its focus from the keyboard. An event filter
 * on the whole application sees focus changes and passes the control, or null, to follow, which
 * stores it and calls place. Moves, resizes, shows and hides of the control or its ancestors call
 * place again, which fits the ring around the control or hides it.
 */
#include "app/ui/style/focus_ring.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>

#include "app/chart/tokens.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui {
namespace {

// The dynamic property that drawsFocus sets on a control and eventFilter reads back.
constexpr const char* kDrawsFocus = "drawsFocus";
// The ring's width, and how far it stands outside the control.
constexpr int kRingWidth = 2;
constexpr int kRingOutset = 2;

bool ByKeys(Qt::FocusReason reason) {
  return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
         reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
}

}  // namespace

// The ring lies over the control as a child of the window, so it must let the mouse through and
// never take the focus itself.
FocusRing::FocusRing(QWidget& window) : QWidget(&window) {
  setObjectName(QStringLiteral("FocusRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
  // Filtering the application covers controls added to the window later, with no registration for
  // each one.
  qApp->installEventFilter(this);
}

void FocusRing::drawsFocus(QWidget& control) {
  control.setProperty(kDrawsFocus, true);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the application passes here: the cheap test first.
  const QEvent::Type type = event->type();
  if (type != QEvent::FocusIn && type != QEvent::FocusOut &&
      type != QEvent::Move && type != QEvent::Resize && type != QEvent::Show &&
      type != QEvent::Hide) {
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  // The ring's own moves and shows pass through this filter too and are ignored.
  if (widget == nullptr || widget == this) return false;
  switch (type) {
    case QEvent::FocusIn:
      if (parentWidget()->isAncestorOf(widget)) {
        const bool keys = ByKeys(static_cast<QFocusEvent*>(event)->reason()) &&
                          !widget->property(kDrawsFocus).toBool();
        // Focus that arrives by a click, or at a control that shows its own, passes null and so
        // clears any ring still showing.
        follow(keys ? widget : nullptr);
      }
      break;
    case QEvent::FocusOut:
      if (widget == target_) follow(nullptr);
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      // A control's position in the window also changes when a container around it moves, and that
      // sends the control itself no Move event.
      if (target_ && (widget == target_ || widget->isAncestorOf(target_))) {
        place();
      }
      break;
    default:
      break;
  }
  // False lets the event go on to its receiver; the ring only watches.
  return false;
}

void FocusRing::follow(QWidget* control) {
  target_ = control;
  place();
}

void FocusRing::place() {
  // target_ is a QPointer and turns null when the control is destroyed. A merely hidden control
  // stays the target, so its next Show brings the ring back.
  if (!target_ || !target_->isVisible()) {
    hide();
    return;
  }
  const QPoint at = target_->mapTo(parentWidget(), QPoint(0, 0));
  setGeometry(
      QRect(at, target_->size())
          .adjusted(-kRingOutset, -kRingOutset, kRingOutset, kRingOutset));
  raise();
  show();
  update();
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Colour(kit::Tokens::dark.signal), kRingWidth));
  painter.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so moving the path in by half the width keeps the whole stroke
  // inside the widget.
  const double half = kRingWidth / 2.0;
  painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half),
                          kit::Tokens::radius + kRingOutset,
                          kit::Tokens::radius + kRingOutset);
}

}  // namespace brevane::ui
