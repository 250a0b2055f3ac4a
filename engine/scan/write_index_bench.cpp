// The cost of saving a finished walk as an index: numbering the folders,
// building and encoding every record, the .bvs and the syncs, on a tree
// the size of a source checkout (5,020 folders, 80,000 files), made once
// per process under $TMPDIR. Each iteration walks the tree again, untimed,
// and times WriteIndex alone: a small rescan pays this whole cost after
// its walk. On a disk the syncs dominate; run with TMPDIR on a memory
// file system to see the work itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bridge/temp_tree_for_test.h"
#include "scan/incremental_test_util.h"
#include "scan/scan.h"
#include "scan/write_index.h"

namespace brevane::scan {
namespace {

constexpr int kSourceGroups = 20;
constexpr int kSourceFolders = 250;
constexpr int kSourceFiles = 16;

struct sourceTree {
  bridge::testing::TempTree tmp;
  std::string root;
  bool ok = false;

  sourceTree() {
    root = tmp / "tree";
    ok = !tmp.path().empty() &&
         testing::MakeWideTree(root, kSourceGroups, kSourceFolders,
                               kSourceFiles);
    if (!ok) std::fprintf(stderr, "write_index_bench: cannot make the tree\n");
  }
};

sourceTree& sourceFixture() {
  static sourceTree t;
  return t;
}

void BM_WriteIndex(benchmark::State& state) {
  sourceTree& f = sourceFixture();
  if (!f.ok) return state.SkipWithError("no tree");
  const Options opt = testing::ScanOptions(f.root);
  const std::string path = f.tmp / "index.bvx";
  Stats last;
  for (auto _ : state) {
    state.PauseTiming();
    auto res = Scan(nullptr, opt);
    if (!res) return state.SkipWithError(res.error().message().c_str());
    bvx::Meta meta;
    meta.Root = opt.Root;
    state.ResumeTiming();
    Status written = WriteIndex(*res, path, meta);
    state.PauseTiming();
    if (!written) return state.SkipWithError(written.error().message().c_str());
    last = res->Stats;
    (void)res->Close();
    state.ResumeTiming();
  }
  auto ms = [](std::chrono::nanoseconds d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  state.counters["encode_ms"] = ms(last.IndexEncodeTime);
  state.counters["dirs"] = static_cast<double>(last.Dirs);
}
BENCHMARK(BM_WriteIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brevane::scan
