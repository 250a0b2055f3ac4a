// `top` over a store holding an index of 1,000,000 folders, end to end in
// the library: listing the store, opening the newest index, the top split
// and the JSON document. With BREVANE_BENCH_STORE set to an empty folder,
// the store is made there and kept, so the built program can be timed on
// it as a whole process (BREVANE_HOME=that folder brevane top).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bvx/reader.h"
#include "bvx/sample_index.h"
#include "cli/json.h"
#include "report/roots.h"
#include "report/top.h"
#include "report/top_doc.h"
#include "store/store.h"
#include "store/test_index.h"

namespace brevane::report {
namespace {

void BM_TopStoreMillion(benchmark::State& state) {
  store::testing::TempDir tmp;
  const char* keep = std::getenv("BREVANE_BENCH_STORE");
  const std::string home = keep && *keep ? keep : tmp.path();
  store::Store st{home + "/index"};
  const bvx::SampleTree tree = bvx::MakeSampleTree(1'000'000, 7);
  bvx::Meta meta = bvx::SampleMeta();
  meta.Root = "/home/sample";
  meta.Created = 1'700'000'000'000'000'000;
  auto path = st.NewPath(
      meta.Root, store::Time(std::chrono::nanoseconds(meta.Created)), {});
  if (!path || !bvx::WriteSampleIndex(*path, tree, meta)) {
    state.SkipWithError("write");
    return;
  }
  for (auto _ : state) {
    auto entries = st.List();
    RootSplit split = Outermost(*entries);
    std::vector<std::unique_ptr<bvx::Index>> open;
    std::vector<Root> roots;
    for (const store::Entry& e : split.Outer) {
      auto x = bvx::Index::Open(e.Path);
      if (!x) {
        state.SkipWithError(x.error().message().c_str());
        return;
      }
      open.push_back(std::make_unique<bvx::Index>(std::move(*x)));
      roots.push_back({open.back().get(), e.Root, 0});
    }
    auto top = Top(roots, Metric::kExclusive, 30, 1ull << 30);
    nlohmann::json list = nlohmann::json::array();
    for (const TopEntry& e : *top) list.push_back(topEntryJSON(e, roots));
    benchmark::DoNotOptimize(cli::DumpJSON(list, true));
    for (auto& x : open) (void)x->Close();
  }
}
BENCHMARK(BM_TopStoreMillion)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace brevane::report
