// The forecast popover over the real engine: a window with the status
// button it hangs from, opened at once. It reports where the card's parts
// are on the screen ("card", "chart", "picker"), and each series the model
// receives ("series <window> <samples>"), so a test can point and click.
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "app/model/app_model.h"
#include "app/ui/forecast/forecast_chart_view.h"
#include "app/ui/forecast/forecast_graph.h"
#include "app/ui/forecast/forecast_popover.h"
#include "app/ui/forecast/picker2.h"
#include "host_model.h"
#include "host_views.h"

namespace brevane::views {
namespace {

void Report(const char* what, const QRect& r) {
  std::printf("%s %d %d %d %d\n", what, r.x(), r.y(), r.width(), r.height());
  std::fflush(stdout);
}

QRect OnScreen(const QWidget& w, const QRect& r) {
  return QRect(w.mapToGlobal(r.topLeft()), r.size());
}

class ForecastHost : public QWidget {
 public:
  explicit ForecastHost(const HostOptions& options)
      : model_(StartHostModel(options)) {
    auto* layout = new QVBoxLayout(this);
    button_ = new QPushButton("Forecast", this);
    layout->addWidget(button_, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch();
    popover_ = new ui::ForecastPopover(*model_);
    connect(button_, &QPushButton::clicked, this, [this] { open(); });
    connect(model_.get(), &model::AppModel::forecastSeriesChanged, this,
            [this] { seriesArrived(); });
    QTimer::singleShot(500, this, [this] { open(); });
  }

  // The popover works on the model: it goes first (it hangs from the
  // button once open, and leaves it when deleted).
  ~ForecastHost() override { delete popover_; }

 private:
  void open() {
    model_->setShowForecast(true);
    popover_->popUp(*button_);
  }

  void seriesArrived() {
    const auto& series = model_->forecastSeries();
    if (!series) return;
    std::printf("series %s %zu\n", series->window.c_str(),
                series->samples.size());
    std::fflush(stdout);
    // Laid out once the event loop has run.
    QTimer::singleShot(300, this, [this] { reportLayout(); });
  }

  void reportLayout() {
    ui::ForecastGraph* graph = popover_->graph();
    if (!graph) return;
    Report("card", OnScreen(*graph, graph->rect()));
    ui::ForecastChartView& chart = graph->chart();
    const ui::ForecastPlot plot = chart.plot();
    Report("chart", OnScreen(chart, plot.plot.toAlignedRect()));
    ui::Picker2& windows = graph->windowPicker();
    for (std::size_t i = 0; i < windows.options().size(); ++i) {
      const QRect box = windows.optionRect(i).toAlignedRect();
      std::printf("picker %s ", windows.options()[i].toStdString().c_str());
      Report("at", OnScreen(windows, box));
    }
  }

  std::unique_ptr<model::AppModel> model_;
  QPushButton* button_;
  ui::ForecastPopover* popover_;
};

const bool forecastRegistered =
    RegisterHostView("forecast", [](const HostOptions& options) {
      return std::make_unique<ForecastHost>(options);
    });

}  // namespace
}  // namespace brevane::views
