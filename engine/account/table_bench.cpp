// Throughput of the shared-object table: adding references and resolving,
// with rows in memory slabs and with every row in the data file.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "account/account_test_util.h"
#include "account/table.h"

namespace brevane::account {
namespace {

struct Bench {
  testing::TempDir dir;
  tree::Tree tr;
  std::vector<bridge::Record> recs;
  std::vector<tree::NodeID> dirs;
  std::string name = "libfoo.so.1";
};

// Hard links in pairs within a few folders of each other, as a package
// store's links arrive: the second link comes soon after the first.
void Fill(Bench& b, std::int64_t objects) {
  tree::NodeID root = b.tr.AddDir(tree::NoNode, 1, 0, "/r");
  for (int i = 0; i < 1000; ++i) b.tr.AddDir(root, 10 + i, 0, "d");
  testing::SealAll(b.tr);
  std::mt19937_64 rng(1);
  for (std::int64_t i = 0; i < objects; ++i) {
    for (int j = 0; j < 2; ++j) {
      b.recs.push_back(testing::HardLink(b.name, rng(), 2, 4096));
      b.recs.back().FileID = static_cast<std::uint64_t>(i);
      b.dirs.push_back(static_cast<tree::NodeID>(1 + rng() % 1000));
    }
  }
  // Each second link arrives up to 2,000 references later.
  for (std::size_t k = 1; k + 4000 < b.recs.size(); k += 2) {
    std::size_t to = k + 2 * (rng() % 2000);
    std::swap(b.recs[k], b.recs[to]);
    std::swap(b.dirs[k], b.dirs[to]);
  }
}

void BM_AddAndResolve(benchmark::State& state) {
  std::int64_t objects = state.range(0);
  bool memory = state.range(1) != 0;
  Bench b;
  Fill(b, objects);
  for (auto _ : state) {
    state.PauseTiming();
    tree::Tree tr;
    tree::NodeID root = tr.AddDir(tree::NoNode, 1, 0, "/r");
    for (int i = 0; i < 1000; ++i) tr.AddDir(root, 10 + i, 0, "d");
    testing::SealAll(tr);
    auto t = NewTableStore(b.dir.path(), &tr, false);
    if (!t) state.SkipWithError(t.error().message().c_str());
    (*t)->SetMemoryBudget(memory ? kMaxMemoryBudget : 0);
    state.ResumeTiming();
    for (std::size_t i = 0; i < b.recs.size(); ++i) {
      if (!(*t)->AddEntry(b.recs[i], b.dirs[i])) {
        state.SkipWithError("add failed");
      }
    }
    if (!(*t)->ResolveEach({}, nullptr)) state.SkipWithError("resolve");
    state.PauseTiming();
    (void)(*t)->Close();
    t->reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(b.recs.size()));
}
BENCHMARK(BM_AddAndResolve)
    ->ArgsProduct({{100000, 1000000}, {1, 0}})
    ->ArgNames({"objects", "memory"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::account
