// Per-frame costs of the chart on a 20,000-node tree with 6 generations:
// a layout per animation frame, labels for every visible node, and the
// finish and fold of a past tree.
#include <benchmark/benchmark.h>

#include <optional>

#include "app/chart/instrument.h"
#include "app/chart/label.h"
#include "app/tree/generated_tree.h"

namespace brevane::kit::Instrument {
namespace {

const VTree& tree() {
  static const VTree t = generatedTree(20'000, 6);
  return t;
}

Options options() {
  return {.t = 3.5, .focus = tree().root, .W = 1200, .H = 800, .top = 24};
}

void BM_Flame(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(flame(tree(), options()));
}
BENCHMARK(BM_Flame)->Unit(benchmark::kMillisecond);

void BM_Rings(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rings(tree(), options()));
}
BENCHMARK(BM_Rings)->Unit(benchmark::kMillisecond);

void BM_Blocks(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(blocks(tree(), options()));
}
BENCHMARK(BM_Blocks)->Unit(benchmark::kMillisecond);

// Below the root the blocks layout lays the whole tree a second time.
void BM_BlocksBelowRoot(benchmark::State& state) {
  Options o = options();
  o.focus = tree()[tree().root].kids.front();
  for (auto _ : state) benchmark::DoNotOptimize(blocks(tree(), o));
}
BENCHMARK(BM_BlocksBelowRoot)->Unit(benchmark::kMillisecond);

void BM_FinishAndFold(benchmark::State& state) {
  // The caller's tree, copied and dropped outside the timing: neither is
  // part of the cost. The folded copy is made and dropped inside it.
  std::optional<VTree> t;
  for (auto _ : state) {
    state.PauseTiming();
    t = tree();
    state.ResumeTiming();
    t->finish(VTree::restRemainder);
    benchmark::DoNotOptimize(t->folded(16'777'216));
  }
  state.counters["nodes"] = static_cast<double>(tree().nodes.size());
}
BENCHMARK(BM_FinishAndFold)->Unit(benchmark::kMillisecond);

// Labels for every visible node of each mode's layout, with estimate;
// names are long enough that many must be shortened.
void BM_Labels(benchmark::State& state) {
  const Mode mode = static_cast<Mode>(state.range(0));
  const Layout l = layout(mode, tree(), options());
  std::vector<std::vector<Point>> outlines;
  std::vector<Patch> patches;
  std::vector<std::string> names;
  for (const std::string& id : l.visible) {
    patches.push_back(l.geom(id));
    outlines.push_back(outline(patches.back(), 16, 0, 1));
    names.push_back(tree()[id].name + " with a longer tail of words");
  }
  const Measure measure = estimateMeasure();
  for (auto _ : state) {
    int shown = 0;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
      shown += label(outlines[i], names[i], "1.2 GB", mode, patches[i], measure)
                   .has_value();
    }
    benchmark::DoNotOptimize(shown);
  }
  state.counters["visible"] = static_cast<double>(outlines.size());
}
BENCHMARK(BM_Labels)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::kit::Instrument
