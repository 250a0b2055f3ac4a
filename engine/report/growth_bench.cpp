// The growth report over 4 indexed roots, each with two summaries of
// 50,000 folders of 16 MiB or more (a large home folder's worth), read from
// a store on disk, with the ledger window and the JSON document: what
// `growth --json` does after listing the indexes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "cli/json.h"
#include "forecast/samples.h"
#include "growth/store.h"
#include "growth/summary_writer.h"
#include "report/growth_doc.h"
#include "report/growth_report.h"
#include "store/test_index.h"

namespace brevane::report {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1 << 20;
// A fixed time keeps the sample ages and the compared window the same in each run.
const GrowthTime kNow = GrowthTime(std::chrono::seconds(1'800'000'000));

// Builds a random folder tree and adds the sizes up towards the root. The parents are drawn before
// the sizes, so equal n and seed give the same tree whether grown is set or not. n must be at
// least 1, or n - 1 wraps around.
growth::Summary MakeSummary(const std::string& root, GrowthTime at,
                            std::uint32_t n, std::uint64_t seed, bool grown) {
  std::mt19937_64 rng(seed);
  std::vector<std::uint32_t> parent(n, 0);
  for (std::uint32_t i = 1; i < n; ++i) {
    // A parent's index is always below its child's: one in four is drawn from all earlier folders,
    // the others from the nearest 40. Folder 100 then gets a parent from 60 to 99, and folder 1
    // always gets 0.
    parent[i] = rng() % 4 == 0
                    ? static_cast<std::uint32_t>(rng() % i)
                    : i - 1 -
                          static_cast<std::uint32_t>(
                              rng() % std::min<std::uint32_t>(i, 40));
  }
  std::vector<std::uint64_t> alloc(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    alloc[i] = 16 * kMiB + rng() % (64 * kMiB);
    if (grown && i % 97 == 0) alloc[i] += rng() % (256 * kMiB);
  }
  // Going backwards, each folder has received all its children before its own total is added to
  // its parent.
  for (std::uint32_t i = n - 1; i > 0; --i) alloc[parent[i]] += alloc[i];
  growth::Summary s;
  s.Root = root;
  s.Created = at;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Ids start at 1000, so the root's parent id 0 matches no record.
    s.Records.push_back({1000 + i, 1'600'000'000 + i, alloc[i],
                         i == 0 ? 0 : 1000 + parent[i],
                         i == 0 ? root : "folder" + std::to_string(i), false});
  }
  return s;
}

void BM_GrowthFourRoots(benchmark::State& state) {
  store::testing::TempDir dir;
  std::vector<store::Entry> entries;
  for (int r = 0; r < 4; ++r) {
    const std::string root = "/data/root" + std::to_string(r);
    for (bool grown : {false, true}) {
      // The two summaries are 24 hours apart, matching the window asked for below.
      const GrowthTime at = grown ? kNow - 1h : kNow - 25h;
      auto s =
          MakeSummary(root, at, 50'000, static_cast<std::uint64_t>(r), grown);
      if (!growth::Write(growth::pathFor(dir.path(), root, at), s)) {
        state.SkipWithError("write");
        return;
      }
    }
    store::Entry e;
    e.Root = root;
    entries.push_back(e);
  }
  // 31 hourly samples, oldest first, growing by 1 GiB each: 500 GiB at 30 hours ago, 530 GiB at
  // kNow.
  for (std::int64_t h = 30; h >= 0; --h) {
    forecast::LedgerSample l{
        kNow.time_since_epoch() / 1s - h * 3600,
        (500ull << 30) + static_cast<std::uint64_t>(30 - h) * (1ull << 30), 0,
        2, 1ull << 30};
    (void)forecast::appendRecord(dir.path(), forecast::kLedgerFile,
                                 forecast::ToRecord(l));
  }
  // Only this loop is timed; writing the summaries and the ledger is not.
  for (auto _ : state) {
    GrowthReport r =
        computeGrowth(dir.path(), entries, "", "", "24h", 24h, kNow);
    benchmark::DoNotOptimize(cli::DumpJSON(growthDoc(kNow, r), true));
  }
}
BENCHMARK(BM_GrowthFourRoots)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace brevane::report
