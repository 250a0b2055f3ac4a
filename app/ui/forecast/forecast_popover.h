// The forecast popover's content: the forecast card for the model's
// series, or, while the model holds none, a line that says the forecast is
// loading or why it failed. It loads the series of the model's chosen
// window whenever it is shown and whenever that window changes; a newer
// window cancels the older load. The host shows it as a popup under its
// anchor (`popUp`); closing it clears the model's `showForecast`.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/tasks/task.h"

class QLabel;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class ForecastGraph;
class ReduceMotion;

class ForecastPopover : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTextWidth = 420;

  // motion: the desktop's wish for less motion; none: the model's.
  explicit ForecastPopover(model::AppModel& model,
                           const ReduceMotion* motion = nullptr,
                           QWidget* parent = nullptr);
  ~ForecastPopover() override;

  // Shows the popover as a popup just below anchor.
  void popUp(QWidget& anchor);

  // The card while the model holds a series, else none.
  ForecastGraph* graph() const { return graph_; }
  // The loading or error text while there is no card.
  QLabel* message() const { return message_; }
  // Loads started since construction, for tests.
  int loads() const { return loads_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void load();
  void refresh();
  // The card's question whether the desktop wants less motion.
  std::function<bool()> reduced() const;

  model::AppModel& model_;
  const ReduceMotion* motion_;
  ForecastGraph* graph_ = nullptr;
  QLabel* message_ = nullptr;
  model::TaskScope tasks_;
  model::TaskHandle loading_;
  int loads_ = 0;
};

}  // namespace brevane::ui
