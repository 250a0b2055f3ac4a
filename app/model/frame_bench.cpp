// The chart view asks for a frame on every tick of its animation clock: on
// a 20,000-node tree a steady frame, a frame during a morph, a layout on a
// cache miss, the morph's snapshot and a hit test must leave a 60 Hz view
// most of its 16 ms for painting.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "app/model/app_model.h"
#include "app/model/testing/headless_surroundings.h"
#include "app/tree/generated_tree.h"

namespace brevane::model {
namespace {

struct Bench {
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(kit::Time{});
  std::unique_ptr<AppModel> model;
  QSizeF size{3840, 2160};

  explicit Bench(kit::Instrument::Mode mode) {
    model =
        std::make_unique<AppModel>(nullptr, "/", HeadlessSurroundings(clock));
    kit::VTree tree = kit::generatedTree(20'000, 6);
    model->setStops({Stop{"7d", "", std::nullopt},
                     Stop{"24h", "", std::nullopt},
                     Stop{"6h", "", std::nullopt}, Stop{"1h", "", std::nullopt},
                     Stop{"10m", "", std::nullopt}, Stop::now()});
    model->setT(5);
    model->setFocusID(tree.root);
    model->setTree(std::move(tree));
    model->storeMode(mode);
    model->lastSize = size;
  }
  std::optional<DrawFrame> frame() {
    return model->frame(size, clock->monotonic());
  }
  std::string child() const {
    return (*model->tree())[model->tree()->root].kids.front();
  }
};

void Count(benchmark::State& state, const std::optional<DrawFrame>& f) {
  state.counters["items"] = f ? static_cast<double>(f->items.size()) : 0;
}

void BM_SteadyFrame(benchmark::State& state) {
  Bench b(static_cast<kit::Instrument::Mode>(state.range(0)));
  Count(state, b.frame());
  for (auto _ : state) benchmark::DoNotOptimize(b.frame());
}
BENCHMARK(BM_SteadyFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Half-way through a zoom out of the root's first child.
void BM_MorphFrame(benchmark::State& state) {
  Bench b(static_cast<kit::Instrument::Mode>(state.range(0)));
  b.model->setFocusID(b.child());
  b.model->morph(0.22, false,
                 [&] { b.model->setFocusID(b.model->tree()->root); });
  b.clock->advance(std::chrono::milliseconds(110));
  Count(state, b.frame());
  for (auto _ : state) benchmark::DoNotOptimize(b.frame());
}
BENCHMARK(BM_MorphFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Flame to rings: every item morphs point by point.
void BM_ModeMorphFrame(benchmark::State& state) {
  Bench b(kit::Instrument::Mode::flame);
  b.model->setMode(kit::Instrument::Mode::rings);
  b.clock->advance(std::chrono::milliseconds(110));
  Count(state, b.frame());
  for (auto _ : state) benchmark::DoNotOptimize(b.frame());
}
BENCHMARK(BM_ModeMorphFrame)->Unit(benchmark::kMillisecond);

void BM_LayoutMiss(benchmark::State& state) {
  Bench b(static_cast<kit::Instrument::Mode>(state.range(0)));
  for (auto _ : state) {
    b.model->clearLayoutCache();
    benchmark::DoNotOptimize(b.model->layout(b.size));
  }
}
BENCHMARK(BM_LayoutMiss)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The snapshot and change of a zoom, with the layouts it needs cached.
void BM_MorphSnapshot(benchmark::State& state) {
  Bench b(static_cast<kit::Instrument::Mode>(state.range(0)));
  const std::string root = b.model->tree()->root;
  const std::string child = b.child();
  bool in = false;
  for (auto _ : state) {
    state.PauseTiming();
    b.model->layout(b.size);
    state.ResumeTiming();
    b.model->morph(0.22, false,
                   [&] { b.model->setFocusID(in ? root : child); });
    in = !in;
  }
}
BENCHMARK(BM_MorphSnapshot)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_Hit(benchmark::State& state) {
  Bench b(static_cast<kit::Instrument::Mode>(state.range(0)));
  const std::optional<DrawFrame> f = b.frame();
  double x = 0;
  for (auto _ : state) {
    x = x > 1400 ? 0 : x + 7.3;
    benchmark::DoNotOptimize(AppModel::hit({x, 880}, f));
  }
}
BENCHMARK(BM_Hit)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::model

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
