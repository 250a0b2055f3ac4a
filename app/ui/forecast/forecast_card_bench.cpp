// The forecast card at 60 Hz: building the card's values and painting it
// (under 16 ms) for the engine's 500-point series and for a month of
// five-minute samples (8,640); the pointer's move to a repainted readout
// (under 8 ms); and a window switch, the cut and every derived value
// (under 2 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "app/ui/forecast/forecast_chart_view.h"
#include "app/ui/forecast/forecast_graph.h"
#include "app/ui/forecast/forecast_test_series.h"
#include "app/ui/style/fonts.h"

namespace brevane::ui {
namespace {

using model::ForecastWindow;
using testing::kForecastNow;

// samples samples up to now, span seconds long, with fits and jumps.
kit::ForecastSeries Month(int samples) {
  testing::SeriesSpec s;
  s.window = "all";
  const double span = 30 * 86400.0;
  const double step = span / (samples - 1);
  for (int i = 0; i < samples; ++i) {
    const double t = kForecastNow - span + i * step;
    s.samples.emplace_back(t, 4e11 + i * (2e11 / samples) + (i % 7) * 3e8);
  }
  s.slopes = {{"6h", 2e8}, {"24h", 3e8}, {"7d", 2.5e8}, {"all", 2.8e8}};
  for (int k = 1; k <= 20; ++k) {
    s.jumps.push_back({kForecastNow - k * 86400.0, 6e9 + k * 1e8,
                       "/home/u/Downloads/set-" + std::to_string(k)});
  }
  return testing::SeriesOf(s);
}

void BM_CardBuildAndPaint(benchmark::State& state) {
  const kit::ForecastSeries series = Month(static_cast<int>(state.range(0)));
  QImage image;
  for (auto _ : state) {
    ForecastGraph graph(series, true, ForecastWindow::all, "/home/u",
                        kit::Tokens::dark, nullptr, testing::TestDates());
    if (image.size() != graph.size()) {
      image = QImage(graph.size(), QImage::Format_ARGB32_Premultiplied);
    }
    graph.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_CardBuildAndPaint)
    ->Arg(500)
    ->Arg(8640)
    ->Unit(benchmark::kMillisecond);

void BM_PointerToReadout(benchmark::State& state) {
  const kit::ForecastSeries series = Month(8640);
  ForecastGraph graph(series, true, ForecastWindow::all, "/home/u",
                      kit::Tokens::dark, nullptr, testing::TestDates());
  ForecastChartView& chart = graph.chart();
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  const double now = graph.card().now;
  int i = 0;
  for (auto _ : state) {
    // Alternate between two samples so every move changes the readout.
    chart.setHover(now - 86400.0 * (1 + (++i % 2)));
    chart.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_PointerToReadout)->Unit(benchmark::kMillisecond);

void BM_WindowSwitch(benchmark::State& state) {
  const kit::ForecastSeries series = Month(8640);
  int i = 0;
  for (auto _ : state) {
    const ForecastWindow w = model::kForecastWindows[++i % 4];
    benchmark::DoNotOptimize(
        ForecastCard::build(series, w, false, "/home/u", testing::TestDates()));
  }
}
BENCHMARK(BM_WindowSwitch)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::ui
