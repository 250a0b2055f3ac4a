// The history views at their largest: the history bar over 500 saved
// scans laid out and painted at 1200 pt (under 4 ms), one step of a drag
// of its handle on the view's side (under 1 ms), and a path bar of 60
// crumbs laid out and painted (under 4 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

#include "app/model/testing/history_fixture.h"
#include "app/ui/chart/breadcrumb_bar.h"
#include "app/ui/history/history_bar_view.h"
#include "app/ui/style/fonts.h"

namespace brevane::model::testing {
QCoreApplication& App() { return *QCoreApplication::instance(); }
}  // namespace brevane::model::testing

namespace brevane::ui {
namespace {

// 500 scans, one every 20 minutes back from now, every other one with a
// tree.
kit::HistoryBar ManyScans() {
  kit::HistoryBar bar;
  const kit::Time now = testing::HistoryNow();
  for (int i = 499; i >= 0; --i) {
    bar.stops.push_back(
        {now - std::chrono::minutes(20 * i), i % 2 == 0, i == 0, std::nullopt});
  }
  bar.showing = 499;
  bar.compare = 401;
  return bar;
}

void BM_HistoryBarPaint(benchmark::State& state) {
  testing::HistoryModel model(ManyScans());
  HistoryBarView bar(*model, true);
  bar.resize(1200, 34);
  QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::black);
    bar.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_HistoryBarPaint)->Unit(benchmark::kMillisecond);

void BM_HistoryBarDragStep(benchmark::State& state) {
  testing::HistoryModel model(ManyScans());
  HistoryBarView bar(*model, true);
  bar.resize(1200, 34);
  const double y = bar.track().center().y();
  const QRectF track = bar.track();
  // Press on the shown handle, then move back and forth over the newest
  // part of the bar.
  const QPointF start(track.right(), y);
  QMouseEvent press(QEvent::MouseButtonPress, start, start, Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&bar, &press);
  int i = 0;
  for (auto _ : state) {
    const QPointF at(track.right() - 40 - (i++ % 40) * 2, y);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &move);
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HistoryBarDragStep)->Unit(benchmark::kMicrosecond);

kit::VTree DeepPath(int depth) {
  kit::testing::Builder b("d0");
  b.add("d0", std::nullopt, {1e9});
  for (int i = 1; i < depth; ++i) {
    kit::testing::named(
        b.add("d" + std::to_string(i), "d" + std::to_string(i - 1), {1e9}),
        "folder-" + std::to_string(i));
  }
  return b.finished();
}

void BM_PathBar60(benchmark::State& state) {
  model::testing::ChartModel model(DeepPath(60));
  model->setFocusID("d59");
  QImage image(1200, 18, QImage::Format_ARGB32_Premultiplied);
  BreadcrumbBar bar(*model);
  bar.resize(image.size());
  for (auto _ : state) {
    // Each round lays the bar out afresh, as a change of focus does.
    benchmark::DoNotOptimize(BreadcrumbBar::layout(*model, 18));
    image.fill(Qt::black);
    bar.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_PathBar60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::ui
