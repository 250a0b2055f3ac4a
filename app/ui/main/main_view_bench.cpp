// The whole main window rendered off screen at 1280 x 800 over a
// 20,000-node tree, with a growth report of five culprits and a history
// bar of 28 saved scans: every row laid out and painted, the chart's frame
// included. The window repaints on every change of the model and has to
// keep up with a 30 Hz scan: under 33 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <chrono>

#include "app/model/app_model.h"
#include "app/model/testing/headless_surroundings.h"
#include "app/tree/generated_tree.h"
#include "app/ui/main/main_view.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"

namespace brevane::ui {
namespace {

constexpr int kStops = 28;

kit::GrowthReport FiveCulprits() {
  kit::GrowthReport report;
  report.base = "24h";
  const char* kinds[] = {"dir", "dir", "dir", "unaccounted", "swap"};
  for (int i = 0; i < 5; ++i) {
    kit::Culprit culprit;
    culprit.kind = kinds[i];
    culprit.label = "folder " + std::to_string(i);
    if (culprit.kind == "dir") {
      culprit.path = kit::NodeName{"/d" + std::to_string(i)};
    }
    culprit.delta = (5 - i) * 700'000'000LL;
    report.totalGrowth += culprit.delta;
    report.culprits.push_back(culprit);
  }
  return report;
}

// Saved scans every six hours back from now, each with a tree.
kit::HistoryBar SavedScans(kit::Time now) {
  kit::HistoryBar bar;
  for (int i = kStops - 1; i >= 0; --i) {
    bar.stops.push_back(
        {now - std::chrono::hours(6 * i), true, i == 0, std::nullopt});
  }
  bar.showing = kStops - 1;
  bar.compare = kStops - 5;
  return bar;
}

struct WindowBench {
  std::shared_ptr<model::ManualClock> clock =
      std::make_shared<model::ManualClock>(kit::Time{});
  std::unique_ptr<model::AppModel> model;
  std::unique_ptr<MainView> view;
  QImage image{1280, 800, QImage::Format_ARGB32_Premultiplied};

  WindowBench() {
    model = std::make_unique<model::AppModel>(
        nullptr, "/", model::HeadlessSurroundings(clock));
    kit::VTree tree = kit::generatedTree(20'000, 6);
    model->setStops({model::Stop{"24h", "", std::nullopt}, model::Stop::now()});
    model->setT(1);
    model->setFocusID(tree.root);
    model->setTree(std::move(tree));
    model->historyNow = clock->now();
    model->storeHistory(SavedScans(clock->now()));
    model->setCulprits({{"24h", FiveCulprits()}});
    model->setAvail(200'000'000'000ULL);
    model->setCapacity(1'000'000'000'000ULL);
    model->setMessage("Downloads is not on disk now");
    view = std::make_unique<MainView>(*model, false, ViewEnv{.nativeMenus = false});
    view->resize(image.size());
    view->show();
    QApplication::processEvents();
  }
  void render() {
    image.fill(Colour(kit::Tokens::dark.bg));
    view->render(&image);
  }
};

void BM_MainWindowRender(benchmark::State& state) {
  WindowBench b;
  b.render();
  for (auto _ : state) {
    b.render();
    benchmark::DoNotOptimize(b.image.bits());
  }
}
BENCHMARK(BM_MainWindowRender)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::ui
