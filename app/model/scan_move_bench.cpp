// The scan move's main-thread costs on trees of 20,000 nodes, without an
// engine (its time is apart):
//   BM_DragStepCached   one drag step onto a new pair of two cached trees:
//                       the combined tree built and the move's first frame
//   BM_ScanMoveStart    what follows an index once the trees are in:
//                       the fills asked for, the move started, its first
//                       frame
//   BM_ScanMoveTick     one 16 ms tick of a running move (t set), and the
//                       same with the frame drawn from it
#include <benchmark/benchmark.h>

#include "app/model/testing/chart_fixture.h"
#include "app/tree/generated_tree.h"

namespace brevane::model {
namespace {

using testing::ChartModel;
using testing::RunToEnd;

constexpr std::size_t kNodes = 20000;

// A bar of three tree stops before now, compared with the first, their
// trees already cached as a drag leaves them.
void CachedHistory(AppModel& m) {
  std::vector<kit::HistoryStop> stops;
  for (int i = 0; i < 4; ++i) {
    kit::HistoryStop s;
    s.at = kit::Time{} + std::chrono::hours(i);
    s.tree = true;
    s.now = i == 3;
    s.raw = "t" + std::to_string(i);
    stops.push_back(s);
  }
  m.storeHistory(kit::HistoryBar{stops, 0, 3});
  m.historySelector = kit::Json{{"root", "/r"}};
  for (int i = 1; i < 4; ++i) {
    m.historyTreeCache[i] = std::make_shared<kit::VTree>(
        kit::generatedTree(kNodes, 1, static_cast<std::uint32_t>(i)));
  }
}

void BM_DragStepCached(benchmark::State& state) {
  ChartModel m(kit::generatedTree(kNodes, 1));
  CachedHistory(*m);
  const std::vector<double> positions{0, 0.33, 0.66, 1};
  m->beginDragShowing();
  TaskScope scope;
  bool first = true;
  for (auto _ : state) {
    // Alternate pairs, so every step builds its move.
    RunToEnd(scope, m->dragShowing(first ? 0.5 : 0.8, positions));
    first = !first;
    benchmark::DoNotOptimize(m.frame());
  }
}
BENCHMARK(BM_DragStepCached)->Unit(benchmark::kMillisecond);

void BM_ScanMoveStart(benchmark::State& state) {
  ChartModel m(kit::generatedTree(kNodes, 1, 1));
  const kit::VTree before = kit::generatedTree(kNodes, 1, 1);
  const kit::VTree after = kit::generatedTree(kNodes, 1, 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kit::ScanTransition::fills(before, after, 64));
    m->playScanChange(before, after, std::vector<Stop>{Stop::now()},
                      m.clock->monotonic(), false);
    benchmark::DoNotOptimize(m.frame());
  }
}
BENCHMARK(BM_ScanMoveStart)->Unit(benchmark::kMillisecond);

void BM_ScanMoveTick(benchmark::State& state) {
  ChartModel m(kit::generatedTree(kNodes, 1, 1));
  const bool withFrame = state.range(0) != 0;
  const kit::VTree before = kit::generatedTree(kNodes, 1, 1);
  const kit::VTree after = kit::generatedTree(kNodes, 1, 2);
  int ticks = 0;
  for (auto _ : state) {
    // A fresh move before the clock reaches the hand-over.
    if (ticks++ % 100 == 0) {
      state.PauseTiming();
      m->playScanChange(before, after, std::nullopt, m.clock->monotonic(),
                        true);
      QCoreApplication::processEvents();
      state.ResumeTiming();
    }
    m.clock->advance(std::chrono::milliseconds(16));
    QCoreApplication::processEvents();
    if (withFrame) benchmark::DoNotOptimize(m.frame());
  }
}
BENCHMARK(BM_ScanMoveTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::model

BENCHMARK_MAIN();
