// The small box at the chart's bottom-right corner while a past scan is
// shown: "Viewing" with the scan's weekday, time and age, and a
// "Back to now" button. It hides itself whenever the model's history
// shows its now stop (or there is no history).
#pragma once

#include <QWidget>

class QLabel;
class QAbstractButton;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class ViewingChip : public QWidget {
  Q_OBJECT

 public:
  static constexpr char kBackToNow[] = "Back to now";

  // interactive false: the chip is drawn but its button does nothing.
  ViewingChip(model::AppModel& model, bool interactive,
              QWidget* parent = nullptr);

  // Whether the model's history shows a stop other than now.
  static bool shows(const model::AppModel& model);
  QAbstractButton* button() const { return button_; }
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void modelChanged();

  model::AppModel& model_;
  const bool interactive_;
  QLabel* label_;
  QAbstractButton* button_;
};

}  // namespace brevane::ui
