// The free-space forecast card: a headline on when the disk will be full,
// a caption on the trend behind it, the window and space pickers, the
// chart with its marks, and a legend with the largest recent jumps; or,
// with too little history, an empty state. Everything comes from the
// series it is given through the card's values
// (app/ui/forecast/forecast_card.h); the card makes no requests. Its window is
// a two-way binding: a pick sets it here and is announced by `windowPicked` for
// the host to load.
#pragma once

#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/chart/tokens.h"
#include "app/forecast/forecast_series.h"
#include "app/state/forecast_window.h"
#include "app/ui/forecast/forecast_card.h"

namespace brevane::ui {

class ForecastChartView;
class Picker2;

class ForecastGraph : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 680;

  // interactive false (renders): no pointer, no reveal, no animation.
  // reduced: asks the desktop's wish for less motion; none means motion
  // is fine.
  ForecastGraph(kit::ForecastSeries series, bool interactive,
                model::ForecastWindow window, std::string home,
                const kit::Tokens::Palette& palette,
                std::function<bool()> reduced = {}, ForecastDates dates = {},
                QWidget* parent = nullptr);
  ~ForecastGraph() override;

  void setSeries(kit::ForecastSeries series);
  void setWindow(model::ForecastWindow window);
  void setShowFree(bool showFree);

  model::ForecastWindow window() const { return card_.window; }
  bool showFree() const { return card_.showFree; }
  const ForecastCard& card() const { return card_; }
  Picker2& windowPicker() const { return *windowPicker_; }
  Picker2& spacePicker() const { return *spacePicker_; }
  ForecastChartView& chart() const { return *chart_; }
  // The legend's jump rows as laid out, for tooltips and tests.
  const std::vector<QRectF>& jumpRowRects() const { return jumpRects_; }

 signals:
  void windowPicked(model::ForecastWindow window);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild(bool fade);
  void relayout();
  bool animated() const;

  kit::ForecastSeries series_;
  const bool interactive_;
  const std::string home_;
  const kit::Tokens::Palette& palette_;
  std::function<bool()> reduced_;
  ForecastDates dates_;
  ForecastCard card_;
  Picker2* windowPicker_;
  Picker2* spacePicker_;
  ForecastChartView* chart_;
  QVariantAnimation reveal_;
  // Laid-out texts.
  QRectF headlineRect_, captionRect_, badgeRect_, bodyRect_;
  std::vector<QRectF> jumpRects_;
  QRectF fullRowRect_, keysRect_;
};

}  // namespace brevane::ui
