/*
 * Shows the model's time stops as a strip and turns presses, drags and adjust steps into a new
 * compared stop. The widget stores no selection of its own: pointerAt() and adjust() call the
 * model's compare(), and the model's signals lead back to modelChanged(), which refreshes the
 * accessible texts and asks for a repaint. showsBar() decides between the bar and the line of
 * text, and has to hold before the compared index is dereferenced.
 */
#include "app/ui/history/time_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app/history/compare_text.h"
#include "app/model/app_model.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/bar_track.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {

TimeBar::TimeBar(model::AppModel& model, bool interactive, QWidget* parent)
    : QWidget(parent), model_(model), interactive_(interactive) {
  installAccessibility();
  using M = model::AppModel;
  for (auto signal : {&M::stopsChanged, &M::compareBaseChanged}) {
    connect(&model_, signal, this, &TimeBar::modelChanged);
  }
  // The signals report later changes, so the state the model already has is taken in here.
  modelChanged();
}

QSize TimeBar::sizeHint() const { return QSize(480, 34); }

bool TimeBar::showsBar() const {
  return model_.stops().size() > 1 && model_.compareIndex().has_value();
}

QRectF TimeBar::track() const { return BarTrack::trackRow(QRectF(rect())); }

void TimeBar::modelChanged() {
  setAccessibleName(showsBar() ? "Compared with" : kNoHistory);
  const std::optional<int> c = model_.compareIndex();
  // The accessible interface hands this description out as the slider's value, so it has to follow
  // the compared stop.
  setAccessibleDescription(
      showsBar() ? Q(model_.stops()[static_cast<std::size_t>(*c)].label) : "");
  update();
}

void TimeBar::adjust(int step) {
  const std::optional<int> c = model_.compareIndex();
  const int n = static_cast<int>(model_.stops().size());
  if (!c || n < 2) return;
  // The last stop is now, so n - 2 is the highest index allowed: with five stops, a step of +1
  // from 3 stays at 3. The return above also keeps std::clamp from getting an upper bound below
  // its lower one.
  model_.compare(std::clamp(*c + step, 0, n - 2));
}

void TimeBar::pointerAt(const QPointF& point) {
  // Checked here and not in adjust(), so the accessible actions still work on a bar that ignores
  // the pointer.
  if (!interactive_) return;
  const QRectF row = track();
  const std::optional<int> i =
      kit::CompareText::dragIndex(point.x() - row.left(), row.width(),
                                  static_cast<int>(model_.stops().size()));
  // An empty result leaves the compared stop as it was.
  if (i) model_.compare(*i);
}

void TimeBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !showsBar()) return;
  // The whole track row is the hit area, at any height of the bar's ends.
  const QRectF row = track();
  if (event->position().y() < row.top() || event->position().y() > row.bottom())
    return;
  dragging_ = true;
  pointerAt(event->position());
}

void TimeBar::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
    dragging_ = false;
    return;
  }
  pointerAt(event->position());
}

void TimeBar::paintEvent(QPaintEvent*) {
  const kit::Tokens::Palette& t = Tokens();
  QPainter painter(this);
  if (!showsBar()) {
    painter.setFont(Fonts::sans(12));
    painter.setPen(Colour(t.ink2));
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter,
                     kNoHistory);
    return;
  }
  const std::vector<model::Stop>& stops = model_.stops();
  const int n = static_cast<int>(stops.size());
  const int c = *model_.compareIndex();
  const QRectF row = track();
  const double w = row.width();
  const double span = std::max(n, 2) - 1;
  // Stops are spaced by index, not by age: on a track 400 wide with five stops, stop 1 stands at
  // 100 and the last at 400.
  auto x = [&](int i) { return w * i / span; };
  const double a = x(c);
  BarTrack::fill(painter, row, 0, w, 2, Colour(t.rule));
  BarTrack::fill(painter, row, a, w - a, 2, Colour(t.signal));
  for (int i = 0; i < n; ++i) {
    const bool last = i == n - 1;
    BarTrack::tick(painter, row, x(i), last ? 12 : 6,
                   Colour(last ? t.ink : t.ink2));
  }
  BarTrack::handle(painter, row, a, Colour(t.signal), Colour(t.signal), 0);

  // Labels: the first at the left edge, the last at the right, the free
  // width shared equally between the gaps.
  const QRectF labels = BarTrack::labelRow(QRectF(rect()));
  const QFont font = BarTrack::labelFont();
  const QFontMetricsF metrics(font);
  std::vector<double> widths;
  double total = 0;
  for (const model::Stop& stop : stops) {
    widths.push_back(metrics.horizontalAdvance(Q(stop.label)));
    total += widths.back();
  }
  // With 400 of width, labels 100 wide in all and five stops, each gap is 75. When the labels
  // leave too little room the gap stays at 8 and the row runs past the right edge. showsBar() has
  // ensured n is at least 2, so the divisor is not zero.
  const double gap = std::max((labels.width() - total) / (n - 1), 8.0);
  painter.setFont(font);
  double left = labels.left();
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    painter.setPen(Colour(i == c ? t.ink : t.ink2));
    painter.drawText(QRectF(left, labels.top(), widths[k], labels.height()),
                     Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     Q(stops[k].label));
    left += widths[k] + gap;
  }
}

}  // namespace brevane::ui
