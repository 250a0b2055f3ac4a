// Speed of the large-file path of a scan: offering a wide folder's files
// to its heap, and the candidate store's add, prepare and per-folder read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "large/candidates.h"
#include "large/file_heap.h"
#include "spool/file.h"

namespace brevane::large {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

std::vector<std::string> MakeNames(std::size_t n) {
  std::vector<std::string> names(n);
  for (std::size_t i = 0; i < n; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "file-%08zu.bin", i);
    names[i] = buf;
  }
  return names;
}

// One folder of state.range(0) large files in random sizes.
void BM_OfferWideFolder(benchmark::State& state) {
  auto n = static_cast<std::size_t>(state.range(0));
  auto names = MakeNames(n);
  std::mt19937_64 rng(1);
  std::vector<std::uint64_t> sizes(n);
  for (auto& s : sizes) s = kMiB + rng() % (1000 * kMiB);
  for (auto _ : state) {
    fileHeap heap;
    for (std::size_t i = 0; i < n; ++i) {
      heap.offer(names[i], sizes[i], sizes[i], sizes[i], sizes[i], 0);
    }
    benchmark::DoNotOptimize(heap.prune(UINT64_MAX / 2, 0, Settings{}));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_OfferWideFolder)->Arg(1000)->Arg(100000);

// state.range(0) folders with 3 rows each, added in a random order,
// prepared, then read back folder by folder as the index writer does: in
// node order (range(1) 0) or in a random order (1).
void BM_StoreRoundTrip(benchmark::State& state) {
  auto folders = static_cast<std::uint32_t>(state.range(0));
  auto names = MakeNames(3);
  std::mt19937_64 rng(2);
  std::vector<std::uint32_t> order(folders);
  for (std::uint32_t i = 0; i < folders; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  std::string dir = spool::SpillDir();
  for (auto _ : state) {
    auto store = newCandidates(dir, 256ll << 20);
    if (!store) state.SkipWithError(store.error().message().c_str());
    std::vector<Row> rows(3);
    for (std::uint32_t node : order) {
      for (int i = 0; i < 3; ++i) {
        std::uint64_t alloc = (2 + node % 7 + i) * kMiB;
        rows[i] = Row{names[i], alloc, alloc, alloc, alloc, 0};
      }
      if (!(*store)->add(node, rows)) state.SkipWithError("add");
    }
    if (!(*store)->prepare(folders)) state.SkipWithError("prepare");
    for (std::uint32_t i = 0; i < folders; ++i) {
      std::uint32_t node = state.range(1) ? order[i] : i;
      auto got = (*store)->get(node, 100 * kMiB, 30 * kMiB, Settings{});
      if (!got) state.SkipWithError("get");
      benchmark::DoNotOptimize(got);
    }
    (void)(*store)->close();
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(folders));
}
BENCHMARK(BM_StoreRoundTrip)
    ->Args({10000, 0})
    ->Args({200000, 0})
    ->Args({200000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::large
