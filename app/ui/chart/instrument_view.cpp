/*
 * Shows the model's chart: it paints frames, turns pointer, key and menu input into model calls,
 * and runs a timer that repaints while something moves. The model's signals come back as a full
 * repaint or, when only the hover is moving, as a repaint of a small area. paintEvent stores its
 * frame in the model and hit testing reads that frame, so a point is matched against what was last
 * painted. hoverShown_ and hoverDirty_ carry the hover's area from one paint to the next.
 */
#include "app/ui/chart/instrument_view.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "app/model/app_model.h"
#include "app/state/chart_key.h"
#include "app/texts/chart_texts.h"
#include "app/ui/chart/plot.h"
#include "app/ui/style/chart_texts.h"
#include "app/ui/style/focus_ring.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {
namespace {

// About one display frame.
constexpr int kFrameMilliseconds = 16;

}  // namespace

InstrumentView::InstrumentView(model::AppModel& model, bool interactive,
                               QWidget* parent)
    : QWidget(parent), model_(model), interactive_(interactive) {
  // With this off, Qt restores the background before each paint, so paintEvent may return without
  // drawing anything.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setMouseTracking(interactive);
  // Tab reaches the chart too; it rings its focused item itself.
  setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
  FocusRing::drawsFocus(*this);
  setContextMenuPolicy(interactive ? Qt::DefaultContextMenu
                                   : Qt::NoContextMenu);
  driver_.setInterval(kFrameMilliseconds);
  // A coarse timer may be several per cent off, which would make the motion uneven at this short
  // interval.
  driver_.setTimerType(Qt::PreciseTimer);
  connect(&driver_, &QTimer::timeout, this, &InstrumentView::tick);
  using M = model::AppModel;
  for (auto signal :
       {&M::treeChanged, &M::focusIDChanged, &M::modeChanged,
        &M::cursorIDChanged, &M::tChanged, &M::stopsChanged,
        &M::compareBaseChanged, &M::aboveChanged, &M::scanMoveChanged}) {
    connect(&model_, signal, this, &InstrumentView::modelChanged);
  }
  connect(&model_, &M::hoverIDChanged, this, &InstrumentView::hoverChanged);
  connect(&model_, &M::transitionChanged, this,
          &InstrumentView::transitionChanged);
  setAccessibleDescription(Q(ChartTexts::keysHint));
  modelChanged();
}

void InstrumentView::modelChanged() {
  const std::optional<kit::VTree>& tree = model_.tree();
  setAccessibleName(tree ? Q(kit::Instrument::summary(
                               *tree, model_.focusID(), model_.t(),
                               kit::Instrument::rawValue(model_.mode())))
                         : Q(ChartTexts::noFolder));
  updateDriver();
  update();
}

// No transition at all counts as hover only, so a plain change of hover takes the cheap path. A
// scan move or any other transition changes the whole picture.
bool InstrumentView::onlyHoverMoves() const {
  const std::optional<model::Transition>& move = model_.transition();
  return !model_.scanMove() && (!move || move->hoverOnly);
}

void InstrumentView::hoverChanged() {
  if (!onlyHoverMoves()) {
    modelChanged();
    return;
  }
  // The model finishes the hover's morph after announcing the hover: its
  // area is read once the change is whole.
  if (hoverRepaintQueued_) return;
  // Further hover changes before the event loop runs the queued call share that one repaint.
  hoverRepaintQueued_ = true;
  QMetaObject::invokeMethod(this, &InstrumentView::repaintHover,
                            Qt::QueuedConnection);
}

void InstrumentView::repaintHover() {
  hoverRepaintQueued_ = false;
  updateDriver();
  // Asked again because a zoom or scan move may have begun between the queueing and this call.
  if (!onlyHoverMoves()) {
    update();
    return;
  }
  // The area last painted has to be redrawn to remove the old hover, and the coming one to show
  // the new. With no coming area only the old one is cleared.
  hoverDirty_ += hoverShown_;
  if (std::optional<QRect> next = nextHoverArea()) hoverDirty_ += *next;
  update(hoverDirty_);
}

void InstrumentView::transitionChanged() {
  if (onlyHoverMoves()) {
    updateDriver();
    // Uses the region gathered so far, which stays in place until a paint finds no transition
    // running.
    update(hoverDirty_);
  } else {
    modelChanged();
  }
}

void InstrumentView::tick() {
  if (onlyHoverMoves()) {
    update(hoverDirty_);
  } else {
    update();
  }
}

std::optional<QRect> InstrumentView::nextHoverArea() {
  const std::optional<QRectF> area =
      Plot::hoverAreaAhead(model_, this->size(), hasFocus());
  if (!area) return std::nullopt;
  // Rounds outwards: an area from 10.4 to 20.2 becomes 10 to 21, so pixels covered only in part
  // are repainted too.
  return area->toAlignedRect();
}

void InstrumentView::updateDriver() {
  const bool moving = model_.transition() || model_.scanMove();
  // Starting a running timer would begin its interval again, so signals arriving faster than every
  // 16 ms could hold back the ticks; hence the check.
  if (moving && interactive_ && !driver_.isActive()) driver_.start();
  if (!moving && driver_.isActive()) driver_.stop();
}

void InstrumentView::paintEvent(QPaintEvent* event) {
  const QSizeF size = this->size();
  model_.lastSize = size;
  // The frame is asked for by the clock's time and not by a count of ticks, so a late tick does
  // not stretch the motion.
  model_.lastFrame = model_.frame(size, model_.clock()->monotonic());
  updateDriver();
  // With no transition left the gathered region has served its purpose; keeping it would make
  // later hover repaints larger than needed.
  if (!model_.transition()) hoverDirty_ = QRegion();
  // Cleared before the early return, so that a paint without a frame leaves no stale hover area
  // behind.
  hoverShown_ = QRect();
  if (!model_.lastFrame) return;
  QPainter painter(this);
  Plot plot(model_, *model_.lastFrame, size, hasFocus());
  // Qt keeps the rest of the picture: a repaint of a region (the hover
  // moving) draws only what reaches it, clipped to it.
  const QRegion dirty = event->region();
  // Nothing left after taking the dirty region away means the whole widget needs painting.
  if ((QRegion(rect()) - dirty).isEmpty()) {
    plot.draw(painter);
  } else {
    plot.drawWithin(painter, dirty.boundingRect());
  }
  if (std::optional<QRectF> area = plot.hoverArea()) {
    hoverShown_ = area->toAlignedRect();
  }
}

std::optional<std::string> InstrumentView::hitAt(const QPointF& point) const {
  return model::AppModel::hit(kit::Point{point.x(), point.y()},
                              model_.lastFrame);
}

void InstrumentView::mouseMoveEvent(QMouseEvent* event) {
  if (!interactive_) return;
  model_.setHover(hitAt(event->position()));
}

void InstrumentView::leaveEvent(QEvent*) {
  if (!interactive_) return;
  // No move event arrives once the pointer is outside, so the last hover would otherwise stay lit.
  model_.setHover(std::nullopt);
}

void InstrumentView::mousePressEvent(QMouseEvent* event) {
  if (!interactive_ || event->button() != Qt::LeftButton) {
    // An ignored press is passed on to the parent widget.
    event->ignore();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  const std::optional<std::string> id = hitAt(event->position());
  if (!id) return;
  model_.setCursorID(id);
  // The focused block leads back out and any other block leads in, so repeated clicks on one spot
  // can go both ways.
  if (*id == model_.focusID()) {
    model_.zoomOut();
  } else {
    model_.zoom(*id);
  }
}

void InstrumentView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The plot is told whether the chart has focus, so gaining or losing it changes the picture.
  update();
}

void InstrumentView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void InstrumentView::keyPressEvent(QKeyEvent* event) {
  // A key the chart does not handle travels on to the window, so its
  // shortcuts keep working while the chart has focus.
  const std::optional<model::ChartKey> key =
      interactive_ &&
              !(event->modifiers() & ~Qt::KeypadModifier & ~Qt::ShiftModifier)
          ? model::ChartKeyOf(event->key(), event->text())
          : std::nullopt;
  // Only Shift and the keypad flag are let through above. With Ctrl held, for example, there is no
  // chart key and the event is ignored for the window to use.
  if (key && model_.key(*key)) {
    event->accept();
    return;
  }
  event->ignore();
}

QMenu* InstrumentView::openMenu(const QPoint& at) {
  if (!interactive_) return nullptr;
  // The hovered block is the target; with no hover it is the focused folder.
  const std::string id = model_.hoverID().value_or(model_.focusID());
  const std::vector<ChartMenuItem> items =
      ChartMenu(model_.tree(), id, model_.notOnDiskNow(id));
  if (items.empty()) return nullptr;
  // Deleted once control is back in the event loop, so a menu still handling an event is not
  // destroyed under it.
  if (menu_) menu_->deleteLater();
  menu_ = new QMenu(this);
  for (const ChartMenuItem& item : items) {
    if (item.kind == ChartMenuItem::Kind::divider) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(PlainTitle(Q(item.title)));
    if (item.kind == ChartMenuItem::Kind::note) {
      // A note is there to be read: it is greyed out and gets no handler.
      action->setEnabled(false);
      continue;
    }
    // The target is the one of this moment, whatever the hover does next.
    connect(action, &QAction::triggered, this, [this, kind = item.kind, id] {
      // The model acts first, so receivers of menuChosen run after the action was carried out.
      act(kind, id);
      emit menuChosen(kind, id);
    });
  }
  menu_->popup(mapToGlobal(at));
  return menu_;
}

void InstrumentView::act(ChartMenuItem::Kind kind, const std::string& id) {
  switch (kind) {
    case ChartMenuItem::Kind::reveal:
      model_.reveal(id);
      break;
    case ChartMenuItem::Kind::copyPath:
      model_.copyPath(id);
      break;
    case ChartMenuItem::Kind::openTerminal:
      model_.openTerminal(id);
      break;
    case ChartMenuItem::Kind::explain:
      model_.explain(id);
      break;
    // Neither has a handler in the menu. They are listed in place of a default so that a compiler
    // can warn when a new kind is not handled.
    case ChartMenuItem::Kind::note:
    case ChartMenuItem::Kind::divider:
      break;
  }
}

void InstrumentView::contextMenuEvent(QContextMenuEvent* event) {
  // The position is in widget coordinates, which openMenu maps to the screen.
  openMenu(event->pos());
}

}  // namespace brevane::ui
