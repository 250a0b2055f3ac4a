// The cost of an incremental rescan with nothing changed against a full
// scan of the same tree: 100 groups × 200 folders × 20 files, about
// 420,000 entries, made once per process under $TMPDIR. The rescan lists
// only the root and copies every other folder from the base index, so its
// cost follows the size of the base, not the (empty) change.
//
// Wall and process CPU time both count: the full scan spreads over its
// listers, the copy runs on the aggregator's thread. Counters: entries per
// second, folders listed and copied per scan.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bridge/temp_tree_for_test.h"
#include "scan/incremental_base.h"
#include "scan/incremental_test_util.h"
#include "scan/scan.h"

namespace brevane::scan {
namespace {

namespace t = testing;

constexpr int kGroups = 100;
constexpr int kFoldersPerGroup = 200;
constexpr int kFiles = 20;
constexpr std::uint64_t kBaseEventID = 100;
constexpr std::uint64_t kRescanEventID = 200;

// The tree and its base index, made on first use and removed at exit.
struct Fixture {
  bridge::testing::TempTree tmp;
  std::string root;
  std::string base;
  bool ok = false;

  Fixture() {
    root = tmp / "tree";
    base = tmp / "base.bvx";
    if (tmp.path().empty() ||
        !t::MakeWideTree(root, kGroups, kFoldersPerGroup, kFiles)) {
      std::fprintf(stderr, "incremental_bench: cannot make the tree\n");
      return;
    }
    Options opt = t::ScanOptions(root);
    opt.Workers = 0;
    opt.FSEventID = kBaseEventID;
    opt.FSEventsUUID = t::kTestEventsUUID;
    auto stats = t::ScanToIndex(opt, base);
    if (!stats) {
      std::fprintf(stderr, "incremental_bench: base: %s\n",
                   stats.error().message().c_str());
      return;
    }
    ok = true;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void report(benchmark::State& state, const Stats& s) {
  state.counters["entries/s"] = benchmark::Counter(
      static_cast<double>(s.Entries) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["listed"] = static_cast<double>(s.Listed);
  state.counters["copied"] = static_cast<double>(s.Copied);
  auto ms = [](std::chrono::nanoseconds d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  state.counters["walk_ms"] = ms(s.WalkTime);
  state.counters["readd_ms"] = ms(s.ReaddTime);
  state.counters["resolve_ms"] = ms(s.ResolveTime);
  state.counters["elapsed_ms"] = ms(s.Elapsed);
}

void BM_FullScan(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("no tree");
  Options opt = t::ScanOptions(f.root);
  opt.Workers = 0;
  Stats last;
  for (auto _ : state) {
    auto res = Scan(nullptr, opt);
    if (!res) return state.SkipWithError(res.error().message().c_str());
    last = res->Stats;
    (void)res->Close();
  }
  report(state, last);
}
BENCHMARK(BM_FullScan)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

// Preparing the base (opening it, checking its .bvs, replaying no events)
// and the rescan itself.
void BM_IncrementalNoEvents(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("no tree");
  t::ScopedEventHistory history({}, t::kTestEventsUUID, kRescanEventID);
  Options opt = t::ScanOptions(f.root);
  opt.Workers = 0;
  opt.FSEventID = kRescanEventID;
  opt.FSEventsUUID = t::kTestEventsUUID;
  Stats last;
  for (auto _ : state) {
    auto base = t::PrepareFrom(f.root, f.base, kRescanEventID);
    if (!base) return state.SkipWithError(base.error().message().c_str());
    opt.Base = *base;
    auto res = Scan(nullptr, opt);
    if (!res) return state.SkipWithError(res.error().message().c_str());
    last = res->Stats;
    (void)res->Close();
    opt.Base.reset();
  }
  report(state, last);
}
BENCHMARK(BM_IncrementalNoEvents)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace brevane::scan
