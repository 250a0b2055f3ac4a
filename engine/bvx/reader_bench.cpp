// Speed of the index reader on a sample index of 1,000,000 directories
// (and one of 1,000 for Open, which must not depend on the size).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "bvx/block_cache.h"
#include "bvx/reader.h"
#include "bvx/sample_index.h"

namespace brevane::bvx {
namespace {

// Writes each sample index once and keeps its path by size, so benchmarks asking for the same size
// read the same file. Nothing here is locked: Path is for one thread at a time.
class Fixtures {
 public:
  ~Fixtures() {
    // dir_ stays empty until the first Path call, so a run that needed no index removes nothing.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // The path of a sample index of n directories, written on first use.
  const std::string& Path(std::uint32_t n) {
    auto it = paths_.find(n);
    if (it != paths_.end()) return it->second;
    if (dir_.empty()) {
      const char* base = std::getenv("TMPDIR");
      std::string tmpl = std::string(base && *base ? base : "/tmp") +
                         "/bvx-reader-bench-XXXXXX";
      // mkdtemp replaces the X's inside tmpl itself, so dir_ may take the name only after the
      // call.
      if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
      dir_ = tmpl;
    }
    std::string path = dir_ + "/" + std::to_string(n) + ".bvx";
    {
      // The inner scope frees the tree as soon as it is written, so no benchmark runs with it
      // still in memory.
      SampleTree t = MakeSampleTree(n, 42);
      if (!WriteSampleIndex(path, t)) std::abort();
    }
    // Callers keep this reference while they run; it stays valid because a std::map does not move
    // its elements when others are added.
    return paths_.emplace(n, std::move(path)).first->second;
  }

 private:
  std::string dir_;
  std::map<std::uint32_t, std::string> paths_;
};

Fixtures& Shared() {
  static Fixtures f;
  return f;
}

Index OpenOrDie(std::uint32_t n) {
  auto x = Index::Open(Shared().Path(n));
  if (!x) std::abort();
  return std::move(*x);
}

constexpr std::uint32_t kBig = 1'000'000;

void BM_Open(benchmark::State& state) {
  // Looked up before the loop, so writing the sample is not timed.
  const std::string& path =
      Shared().Path(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    auto x = Index::Open(path);
    if (!x) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(x->ID());
  }
}
BENCHMARK(BM_Open)->Arg(1000)->Arg(kBig);

void BM_Walk(benchmark::State& state) {
  Index x = OpenOrDie(kBig);
  std::uint64_t sum = 0;
  for (auto _ : state) {
    auto s = x.Walk([&](NodeID, const Dir& d) {
      sum += d.Sub.Alloc + d.Name.size();
      return true;
    });
    if (!s) state.SkipWithError("walk failed");
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * x.Len());
}
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond);

// A rescan's copy: every block decoded once through a cache, whose
// dropped blocks' storage is decoded into again as a long walk's is.
void BM_DecodeBlocks(benchmark::State& state) {
  Index x = OpenOrDie(kBig);
  BlockCache cache(x);
  std::uint64_t sum = 0;
  for (auto _ : state) {
    // Without this, later iterations would find blocks still kept and skip their decoding.
    cache.Clear();
    // Asking for the first node of a block decodes the whole block. With 128 nodes per block the
    // ids are 0, 128, 256 and so on up to 999,936: 7,813 blocks, the last holding 64 nodes.
    for (NodeID id = 0; id < x.Len(); id += kNodesPerBlock) {
      auto d = cache.Node(id);
      if (!d) state.SkipWithError("decode failed");
      sum += (*d)->Sub.Alloc;
    }
  }
  benchmark::DoNotOptimize(sum);
  // Counts every record decoded, not the one per block that was asked for.
  state.SetItemsProcessed(state.iterations() * x.Len());
}
BENCHMARK(BM_DecodeBlocks)->Unit(benchmark::kMillisecond);

void BM_Verify(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  const std::string& path = Shared().Path(n);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // Each iteration verifies a newly opened index, so nothing kept by an earlier Verify can
    // shorten it. Opening is untimed, but x is destroyed at the end of the body, with the timer
    // running.
    state.PauseTiming();
    auto x = Index::Open(path);
    if (!x) state.SkipWithError("open failed");
    bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    state.ResumeTiming();
    if (!x->Verify()) state.SkipWithError("verify failed");
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetItemsProcessed(state.iterations() * n);
}
// Real time: Verify checks large indexes on several threads. 40,000 is a
// rescan's base of a 2,000,000-entry tree (one folder in fifty).
BENCHMARK(BM_Verify)
    ->Arg(40'000)
    ->Arg(kBig)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_NodeRandom(benchmark::State& state) {
  Index x = OpenOrDie(kBig);
  // The fixed seed repeats the same sequence of ids in every run, which keeps runs comparable.
  std::mt19937 rng(1);
  for (auto _ : state) {
    auto d = x.Node(rng() % x.Len());
    if (!d) state.SkipWithError("node failed");
    benchmark::DoNotOptimize(d->Sub.Alloc);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NodeRandom);

void BM_ParentRandom(benchmark::State& state) {
  Index x = OpenOrDie(kBig);
  std::mt19937 rng(2);
  for (auto _ : state) {
    // Node 0 is the root and has no parent, so it must not be drawn: the remainder 0 to 999,998
    // becomes an id from 1 to 999,999.
    auto p = x.Parent(1 + rng() % (x.Len() - 1));
    if (!p) state.SkipWithError("parent not found");
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParentRandom);

void BM_AncestorsRandom(benchmark::State& state) {
  Index x = OpenOrDie(kBig);
  std::mt19937 rng(3);
  std::uint64_t depth = 0;
  for (auto _ : state) {
    // The root may be drawn here: its chain is itself alone, so an empty chain means failure.
    auto chain = x.Ancestors(rng() % x.Len());
    if (chain.empty()) state.SkipWithError("no ancestors");
    depth += chain.size();
  }
  // kAvgIterations divides the total by the iterations: chains of 3 and 5 nodes over two
  // iterations report 4. The node itself counts.
  state.counters["depth"] = benchmark::Counter(
      static_cast<double>(depth), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AncestorsRandom);

void BM_ChildrenRandom(benchmark::State& state) {
  Index x = OpenOrDie(kBig);
  std::mt19937 rng(4);
  for (auto _ : state) {
    // No minimum size and at most 20 listed: of 25 children, the other 5 are summed into Rest. A
    // node without children still gives a result, not an error.
    auto c = x.Children(rng() % x.Len(), 0, 20);
    if (!c) state.SkipWithError("children failed");
    benchmark::DoNotOptimize(c->Rest.Alloc);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChildrenRandom);

}  // namespace
}  // namespace brevane::bvx
