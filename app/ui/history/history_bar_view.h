// The scrubber under the chart over the saved scans of the shown root or
// disk: every scan a tick on a line whose scale is logarithmic in age, a
// hollow handle on the compared scan and a filled one on the shown scan.
// Drags, the arrow keys (Shift moves the compared scan) and the accessible
// adjust actions all become changes of the model's history; the model
// loads and draws the chosen scans. Without a history it draws nothing.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "app/history/history_bar.h"

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class HistoryBarView : public QWidget {
  Q_OBJECT

 public:
  enum class Handle { compare, showing };

  // interactive false: no keyboard focus and no drags; adjust() still
  // works.
  HistoryBarView(model::AppModel& model, bool interactive,
                 QWidget* parent = nullptr);

  // The handle a pointer at f (0...1 on the bar) moves: the shown scan's
  // when it is at least as near as the compared scan's.
  static Handle handleFor(double f, const std::vector<double>& positions,
                          const kit::HistoryBar& bar);
  // The label of a stop: "Now", else its age without " ago" ("3 h").
  static std::string labelOf(const kit::HistoryStop& stop, kit::Time now);
  // The label of every stop, stops that one label would not tell apart
  // said finer ("10 s", "50 s", "Now").
  static std::vector<std::string> labelsOf(
      const std::vector<kit::HistoryStop>& stops, kit::Time now);

  // Where each stop sits on the bar, 0 (oldest) to 1 (the anchor).
  std::vector<double> positions() const;
  // The accessible increment (+1) and decrement (-1) of a handle.
  void adjust(Handle handle, int step);
  // The spoken value of a handle ("Showing: now").
  std::string spokenValue(Handle handle) const;
  // The track's rectangle in widget coordinates: position p sits at
  // left + p x width.
  QRectF track() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Adds the bar's accessible interface to Qt's factories (in a file of
  // its own).
  static void installAccessibility();
  void dragTo(double x);
  void modelChanged();

  model::AppModel& model_;
  const bool interactive_;
  bool pressed_ = false;
};

}  // namespace brevane::ui
