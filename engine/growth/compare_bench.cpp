// Comparing two summaries of 1,000,000 folders each, as the growth report
// does for one root: the adjusted deltas, the culprits, the deletions and
// the moves. The newer summary has grown folders, new folders, vanished
// folders and folders moved elsewhere in the tree.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "growth/compare.h"

namespace brevane::growth {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::int64_t kBaseSec = 1'700'000'000;

std::pair<Summary, Summary> MakePair(std::uint32_t n) {
  std::mt19937_64 rng(42);
  Summary base;
  base.Root = "/Users/someone";
  base.Created = Time(std::chrono::seconds(kBaseSec));
  base.Records.reserve(n);
  // Parents mostly among recent records (deep trees), sometimes anywhere.
  std::vector<std::uint32_t> parent(n, 0);
  for (std::uint32_t i = 1; i < n; ++i) {
    parent[i] = rng() % 4 == 0
                    ? static_cast<std::uint32_t>(rng() % i)
                    : i - 1 -
                          static_cast<std::uint32_t>(
                              rng() % std::min<std::uint32_t>(i, 40));
  }
  std::vector<std::uint64_t> alloc(n);
  for (std::uint32_t i = 0; i < n; ++i)
    alloc[i] = 16 * kMiB + rng() % (64 * kMiB);
  for (std::uint32_t i = n - 1; i > 0; --i) alloc[parent[i]] += alloc[i];
  for (std::uint32_t i = 0; i < n; ++i) {
    Record r;
    r.FileID = 1000 + i;
    r.CrtimeSec = kBaseSec - 86400 - i;
    r.Alloc = alloc[i];
    r.Parent = i == 0 ? 0 : 1000 + parent[i];
    r.Name = i == 0 ? base.Root : "folder" + std::to_string(i % 5000);
    base.Records.push_back(std::move(r));
  }
  Summary now = base;
  now.Created = base.Created + std::chrono::hours(24);
  for (std::uint32_t i = 1; i < n; ++i) {
    Record& r = now.Records[i];
    switch (rng() % 100) {
      case 0:  // grew
        r.Alloc += rng() % (512 * kMiB);
        break;
      case 1:  // moved below another folder
        r.Parent = 1000 + rng() % i;
        break;
      case 2:  // vanished (its children now hang from a missing parent)
        r.FileID += 10'000'000;
        r.CrtimeSec = kBaseSec + 60;
        break;
      default:
        break;
    }
  }
  return {std::move(base), std::move(now)};
}

void BM_CompareMillion(benchmark::State& state) {
  auto [base, now] = MakePair(1'000'000);
  for (auto _ : state) {
    state.PauseTiming();
    Summary b = base, n = now;
    state.ResumeTiming();
    auto c = Compare(std::move(b), std::move(n));
    if (!c) state.SkipWithError(c.error().message().c_str());
    benchmark::DoNotOptimize(RootDelta(*c));
    benchmark::DoNotOptimize(Culprits(*c));
    benchmark::DoNotOptimize(Deleted(*c));
    benchmark::DoNotOptimize(Moves(*c));
  }
}
BENCHMARK(BM_CompareMillion)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace brevane::growth
