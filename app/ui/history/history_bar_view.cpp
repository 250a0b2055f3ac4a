/*
 * Draws the saved scans as ticks with two handles and turns pointer, arrow keys and accessible
 * actions into changes of the model's history. The widget keeps no copy of that history, only
 * whether a press is open. Drags go through dragTo, keys and accessible actions through adjust,
 * and both hand the result to the model. The model's historyChanged signal leads back to
 * modelChanged, which renews the accessible text and asks for a repaint. Painting and hit testing
 * share track() and positions(), so a handle is picked up where it is drawn.
 */
#include "app/ui/history/history_bar_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/history/history_text.h"
#include "app/model/app_model.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/bar_track.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {
namespace {

// The least distance, in points, between the centres of two labels.
constexpr double kHistoryLabelGap = 64;
// No label centre comes nearer than this to either end of the bar.
constexpr double kHistoryLabelInset = 16;

std::string WithoutAgo(std::string text) {
  // Each pass cuts four characters, so the loop ends: "3 h ago" becomes "3 h", and "just now" has
  // nothing to cut.
  for (std::size_t at; (at = text.find(" ago")) != std::string::npos;) {
    text.erase(at, 4);
  }
  return text;
}

}  // namespace

HistoryBarView::HistoryBarView(model::AppModel& model, bool interactive,
                               QWidget* parent)
    : QWidget(parent), model_(model), interactive_(interactive) {
  // Comes before anything can ask Qt for this widget's interface, since Qt keeps the one it makes
  // first.
  installAccessibility();
  setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
  connect(&model_, &model::AppModel::historyChanged, this,
          &HistoryBarView::modelChanged);
  // The signal tells only of later changes, so a history the model already holds is taken up here.
  modelChanged();
}

QSize HistoryBarView::sizeHint() const { return QSize(480, 34); }

QRectF HistoryBarView::track() const {
  return BarTrack::trackRow(QRectF(rect()));
}

HistoryBarView::Handle HistoryBarView::handleFor(
    double f, const std::vector<double>& positions,
    const kit::HistoryBar& bar) {
  const double shown = positions[static_cast<std::size_t>(bar.showing)];
  const double compared = positions[static_cast<std::size_t>(bar.compare)];
  // With the compared scan at 0.6 and the shown one at 1, a pointer at 0.79 is 0.19 from the first
  // and 0.21 from the second and takes the compared handle. Two handles on one stop are equally
  // far, so the shown one moves.
  return std::abs(f - shown) <= std::abs(f - compared) ? Handle::showing
                                                       : Handle::compare;
}

std::string HistoryBarView::labelOf(const kit::HistoryStop& stop,
                                    kit::Time now) {
  return labelsOf({stop}, now).front();
}

std::vector<std::string> HistoryBarView::labelsOf(
    const std::vector<kit::HistoryStop>& stops, kit::Time now) {
  std::vector<std::string> labels = kit::HistoryText::agoAll(stops, now);
  for (std::string& label : labels) label = WithoutAgo(std::move(label));
  return labels;
}

std::vector<double> HistoryBarView::positions() const {
  const std::optional<kit::HistoryBar>& bar = model_.history();
  if (!bar) return {};
  const std::optional<int> now = bar->nowIndex();
  // A stop marked as now pins the right end to its own time, so the positions stay put while
  // historyNow runs on; only without such a stop does historyNow set the scale.
  const kit::Time anchor =
      now ? bar->stops[static_cast<std::size_t>(*now)].at : model_.historyNow;
  return kit::HistoryText::positions(bar->stops, anchor);
}

std::string HistoryBarView::spokenValue(Handle handle) const {
  const std::optional<kit::HistoryBar>& bar = model_.history();
  if (!bar) return {};
  const bool showing = handle == Handle::showing;
  const int index = showing ? bar->showing : bar->compare;
  return kit::HistoryText::spoken(showing ? "Showing" : "Compared with",
                                  bar->stops[static_cast<std::size_t>(index)],
                                  model_.historyNow, kit::Calendar());
}

void HistoryBarView::modelChanged() {
  setAccessibleName(model_.history() ? "History" : "");
  setAccessibleDescription(model_.history()
                               ? Q(spokenValue(Handle::showing) + ", " +
                                   spokenValue(Handle::compare))
                               : "");
  update();
}

void HistoryBarView::adjust(Handle handle, int step) {
  if (handle == Handle::showing) {
    model_.stepShowing(step);
    return;
  }
  // A copy, because the model hands out its history read only and takes changes through
  // setHistory.
  std::optional<kit::HistoryBar> bar = model_.history();
  if (!bar) return;
  bar->stepCompare(step);
  model_.setHistory(*bar);
}

void HistoryBarView::dragTo(double x) {
  const std::optional<kit::HistoryBar>& bar = model_.history();
  const double w = track().width();
  if (!interactive_ || !bar || w <= 0) return;
  // Not clamped: a pointer left of the track gives a negative f and one beyond it more than 1, and
  // the nearer handle still answers.
  const double f = x / w;
  std::vector<double> p = positions();
  const Handle handle = handleFor(f, p, *bar);
  const std::optional<int> i = bar->nearest(f, p, handle == Handle::showing);
  if (!i) return;
  if (handle == Handle::compare) {
    kit::HistoryBar moved = *bar;
    moved.compare = *i;
    model_.setHistory(moved);
    return;
  }
  model_.beginDragShowing();
  // Must come before the next line, which moves p away and would leave nothing to record.
  model_.lastDrag = model::AppModel::DragPoint{f, p};
  model_.run(model_.dragShowing(f, std::move(p)));
}

void HistoryBarView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !model_.history()) return;
  const QRectF row = track();
  const double y = event->position().y();
  if (y < row.top() || y > row.bottom()) return;
  pressed_ = true;
  dragTo(event->position().x() - row.left());
}

void HistoryBarView::mouseMoveEvent(QMouseEvent* event) {
  // The height is checked only at the press, so a drag goes on when the pointer leaves the row.
  if (!pressed_) return;
  dragTo(event->position().x() - track().left());
}

void HistoryBarView::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_ || event->button() != Qt::LeftButton) return;
  pressed_ = false;
  // Ends a drag of the shown scan whatever moved; the model ignores it
  // when none is open.
  model_.run(model_.endDragShowing());
}

void HistoryBarView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key != Qt::Key_Left && key != Qt::Key_Right) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Every arrow is the bar's while it has focus, also with no history.
  event->accept();
  const int step = key == Qt::Key_Right ? 1 : -1;
  adjust(event->modifiers() & Qt::ShiftModifier ? Handle::compare
                                                : Handle::showing,
         step);
}

void HistoryBarView::paintEvent(QPaintEvent*) {
  const std::optional<kit::HistoryBar>& bar = model_.history();
  if (!bar) return;
  const kit::Tokens::Palette& t = Tokens();
  QPainter painter(this);
  const QRectF row = track();
  const double w = row.width();
  const std::vector<double> p = positions();
  auto at = [&](int i) { return w * p[static_cast<std::size_t>(i)]; };
  const QColor signal = Colour(t.signal);
  BarTrack::fill(painter, row, 0, w, 2, Colour(t.rule));
  // The span between the handles: at 0.6 and 1 on a track 600 wide it starts at 360 and is 240
  // long. The max turns a negative length into none.
  BarTrack::fill(painter, row, at(bar->compare),
                 std::max(at(bar->showing) - at(bar->compare), 0.0), 2, signal);
  for (std::size_t i = 0; i < bar->stops.size(); ++i) {
    const kit::HistoryStop& stop = bar->stops[i];
    const double h = stop.now ? 12 : (stop.tree ? 6 : 4);
    BarTrack::tick(painter, row, w * p[i], h,
                   Colour(stop.tree ? t.ink2 : t.rule));
  }
  BarTrack::handle(painter, row, at(bar->compare), Colour(t.bg), signal, 2);
  // Drawn after the compared handle so that it covers it when both sit on one stop.
  BarTrack::handle(painter, row, at(bar->showing), signal, signal, 2);

  const QRectF labels = BarTrack::labelRow(QRectF(rect()));
  const QFont font = BarTrack::labelFont();
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  const std::vector<std::string> texts =
      labelsOf(bar->stops, model_.historyNow);
  // The gap is passed as a share of the track: 64 on 600 is about 0.107. The lower bound of 1
  // keeps a zero width from dividing.
  for (int i :
       kit::HistoryText::labelled(p, kHistoryLabelGap / std::max(w, 1.0))) {
    const auto k = static_cast<std::size_t>(i);
    const QString text = Q(texts[k]);
    // On a track narrower than 32 the two limits cross and the outer min wins: at width 20 each
    // centre lands on 4. std::clamp would not allow crossed limits.
    const double centre = std::min(std::max(w * p[k], kHistoryLabelInset),
                                   w - kHistoryLabelInset);
    const double width = metrics.horizontalAdvance(text);
    const bool marked = i == bar->showing || i == bar->compare;
    painter.setPen(Colour(marked ? t.ink : t.ink2));
    painter.drawText(QRectF(row.left() + centre - width / 2, labels.top(),
                            width, labels.height()),
                     Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     text);
  }
}

}  // namespace brevane::ui
