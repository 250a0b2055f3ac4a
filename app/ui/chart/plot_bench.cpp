// One frame of the chart as the view paints it, on a 20,000-node tree at
// 1440 x 900: the model's frame plus Plot's drawing, labels included (the
// text widths cached as they are across frames). A 60 Hz view needs it
// under 16 ms for flame and blocks, 25 ms for rings; a hover's hit test
// and repaint under 8 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <chrono>
#include <cstdlib>

#include "app/model/app_model.h"
#include "app/tree/generated_tree.h"
#include "app/ui/chart/plot.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"

namespace brevane::ui {
namespace {

struct Bench {
  std::shared_ptr<model::ManualClock> clock =
      std::make_shared<model::ManualClock>(kit::Time{});
  std::unique_ptr<model::AppModel> model;
  QSizeF size{1440, 900};
  QImage image{1440, 900, QImage::Format_ARGB32_Premultiplied};

  explicit Bench(kit::Instrument::Mode mode) {
    model::AppModel::Surroundings s;
    s.clock = clock;
    s.env = [](const char*) { return std::optional<std::string>(); };
    s.defaults = std::make_shared<kit::UserDefaults>("/dev/null/defaults");
    s.arguments = {"Brevane"};
    s.release = false;
    model = std::make_unique<model::AppModel>(nullptr, "/", s);
    kit::VTree tree = kit::generatedTree(20'000, 6);
    model->setStops({model::Stop{"24h", "", std::nullopt}, model::Stop::now()});
    model->setT(1);
    model->setFocusID(tree.root);
    model->setTree(std::move(tree));
    model->storeMode(mode);
    model->lastSize = size;
  }
  std::size_t paint() {
    std::optional<model::DrawFrame> frame =
        model->frame(size, clock->monotonic());
    if (!frame) return 0;
    image.fill(Colour(kit::Tokens::dark.surface));
    QPainter painter(&image);
    Plot(*model, *frame, size, false).draw(painter);
    model->lastFrame = std::move(frame);
    return model->lastFrame->items.size();
  }
};

void BM_Frame(benchmark::State& state) {
  Bench b(static_cast<kit::Instrument::Mode>(state.range(0)));
  state.counters["items"] = static_cast<double>(b.paint());
  for (auto _ : state) benchmark::DoNotOptimize(b.paint());
}
BENCHMARK(BM_Frame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Plot's share: the same frame painted again.
void BM_PlotOnly(benchmark::State& state) {
  Bench b(static_cast<kit::Instrument::Mode>(state.range(0)));
  b.paint();
  const model::DrawFrame frame = *b.model->lastFrame;
  for (auto _ : state) {
    QPainter painter(&b.image);
    Plot(*b.model, frame, b.size, false).draw(painter);
  }
}
BENCHMARK(BM_PlotOnly)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The labels' share: placing them, the text widths cached.
void BM_Labels(benchmark::State& state) {
  Bench b(static_cast<kit::Instrument::Mode>(state.range(0)));
  b.paint();
  const model::DrawFrame frame = *b.model->lastFrame;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Plot(*b.model, frame, b.size, false).labels());
  }
}
BENCHMARK(BM_Labels)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The pointer moves onto another item: hit test, hover, repaint.
void BM_HoverRepaint(benchmark::State& state) {
  Bench b(static_cast<kit::Instrument::Mode>(state.range(0)));
  b.paint();
  int i = 0;
  for (auto _ : state) {
    const kit::Point at{100.0 + (i++ % 50) * 20, 300};
    std::optional<std::string> id =
        model::AppModel::hit(at, b.model->lastFrame);
    b.model->setHoverID(id);
    benchmark::DoNotOptimize(b.paint());
  }
}
BENCHMARK(BM_HoverRepaint)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// What the view does when the pointer moves onto another item: the hit
// test, the model's hover with its morph, and the repaint of the hover's
// areas alone (the item left, the item entered, their notes) once the
// morph is over; the rest of the picture is the one on screen.
void BM_HoverRegion(benchmark::State& state) {
  using namespace std::chrono_literals;
  Bench b(static_cast<kit::Instrument::Mode>(state.range(0)));
  b.paint();
  QRect shown;
  int i = 0;
  for (auto _ : state) {
    const kit::Point at{100.0 + (i++ % 50) * 20, 300};
    b.model->setHover(model::AppModel::hit(at, b.model->lastFrame));
    b.clock->advance(200ms);
    QRegion dirty(shown);
    if (std::optional<QRectF> next =
            Plot::hoverAreaAhead(*b.model, b.size, false)) {
      dirty += next->toAlignedRect();
    }
    b.model->lastFrame = b.model->frame(b.size, b.clock->monotonic());
    QPainter painter(&b.image);
    painter.setClipRegion(dirty);
    painter.fillRect(dirty.boundingRect(), Colour(kit::Tokens::dark.surface));
    Plot plot(*b.model, *b.model->lastFrame, b.size, false);
    plot.drawWithin(painter, dirty.boundingRect());
    const std::optional<QRectF> area = plot.hoverArea();
    shown = area ? area->toAlignedRect() : QRect();
    painter.end();
    // The finished morph is cleared on a later turn of the event loop.
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_HoverRegion)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::ui
