// Texts the views ask for on every hover and every chip: a node's
// description (with its change, shared part and age) and a place's short
// name.
#include <benchmark/benchmark.h>

#include "app/format/finite_seconds.h"
#include "app/texts/chart_texts.h"
#include "app/texts/place_name.h"

namespace brevane::kit {
namespace {

void BM_Describe(benchmark::State& state) {
  VTree tree;
  tree.root = "r";
  VNode root("r", "Documents", std::nullopt, {1e9, 3e9, 4e9});
  root.xs = 2e8;
  root.facts.edit().measuredAt = 0;
  root.unsure = {0};
  tree.nodes.insert(root);
  tree.order = {"r"};
  const Calendar calendar;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Instrument::describe(
        tree, "r", 1.5, 0, DateAt(1735740300), "24h ago", 9000, calendar));
  }
}
BENCHMARK(BM_Describe);

void BM_PlaceName(benchmark::State& state) {
  const auto folders = PlaceName::Folders::of("/home/ann");
  const std::string paths[] = {
      "/home/ann/Library/Application Support/Google/Chrome/Default",
      "/home/ann/.cache/mozilla/firefox/3f2a9c1e.default",
      "/home/ann/src/project/build/2024/out/3f2a9c1e-aa00",
      "/home/ann/.cache/go-build/ab/cd",
  };
  for (auto _ : state) {
    for (const std::string& path : paths) {
      benchmark::DoNotOptimize(PlaceName::human(path, folders));
    }
  }
  state.SetItemsProcessed(state.iterations() * std::size(paths));
}
BENCHMARK(BM_PlaceName);

}  // namespace
}  // namespace brevane::kit
