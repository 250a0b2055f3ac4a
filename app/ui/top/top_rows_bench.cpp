// The main window's top rows: the growth strip's choice of how many of
// five culprits fit (every candidate row measured with font metrics, the
// parts placed; under 1 ms) and a repaint of the whole top bar at its
// width in a 1280 px window (under 3 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "app/model/testing/chart_fixture.h"
#include "app/ui/style/fonts.h"
#include "app/ui/top/culprits_fixture.h"
#include "app/ui/top/culprits_strip.h"
#include "app/ui/top/top_bar.h"

namespace brevane::model::testing {
QCoreApplication& App() { return *QCoreApplication::instance(); }
}  // namespace brevane::model::testing

namespace brevane::ui {
namespace {

void BM_StripChoice(benchmark::State& state) {
  model::testing::ChartModel model;
  testing::SetCulprits(*model, testing::FiveCulprits());
  CulpritsStrip strip(*model, true);
  strip.resize(700, CulpritsStrip::kHeight);
  for (auto _ : state) {
    strip.rebuild();
    benchmark::DoNotOptimize(strip.shown());
  }
}
BENCHMARK(BM_StripChoice)->Unit(benchmark::kMicrosecond);

void BM_TopBarRepaint(benchmark::State& state) {
  model::testing::ChartModel model;
  model->setAvail(20'000'000'000);
  model->setCapacity(500'000'000'000);
  model->setScanChip(kit::ScanTransition::chip(-1.2e9));
  TopBar bar(*model, true, kit::Tokens::dark);
  bar.resize(1236, TopBar::kHeight);
  QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::black);
    bar.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_TopBarRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::ui
