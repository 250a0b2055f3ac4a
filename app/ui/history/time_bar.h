// The thin strip under the chart that picks the earlier moment growth is
// measured from, while no saved-scan history is loaded: the model's time
// stops as evenly spaced ticks, the compared stop as a dot with the
// stretch from it to now highlighted, and each stop's label underneath.
// A press or drag on the track picks the stop nearest the pointer (never
// now); the accessible adjust actions step it. With fewer than two stops
// one line of text stands in for the bar.
#pragma once

#include <QWidget>

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class TimeBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr char kNoHistory[] =
      "No history yet: growth shows once the agent has saved two scans.";

  // interactive false: the pointer changes nothing; adjust() still works.
  TimeBar(model::AppModel& model, bool interactive, QWidget* parent = nullptr);

  // The accessible increment (+1) and decrement (-1) of the compared stop.
  void adjust(int step);
  // Whether the bar (rather than the empty-history line) is shown.
  bool showsBar() const;
  // The track's rectangle, in widget coordinates: x(i) runs across it.
  QRectF track() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // Adds the bar's accessible interface to Qt's factories (in a file of
  // its own).
  static void installAccessibility();
  void pointerAt(const QPointF& point);
  void modelChanged();

  model::AppModel& model_;
  const bool interactive_;
  bool dragging_ = false;
};

}  // namespace brevane::ui
