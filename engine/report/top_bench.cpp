// The top split over saved indexes of 1,000,000 folders in all: four deep
// roots of 250,000 folders, and one root whose 1,000,000 folders sit
// directly below it (every child read once).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bvx/reader.h"
#include "bvx/writer.h"
#include "report/top.h"

namespace brevane::report {
namespace {

// One folder while the tree is built in memory. The kids are positions in the tree's vector, and
// name owns the bytes that d.Name refers to when the record is written.
struct Node {
  std::vector<int> kids;
  std::uint64_t own = 0;
  bvx::Dir d;
  std::string name;
};

// A tree of n folders: each folder gets up to `fanout` children, files of
// random sizes; written breadth first with children largest first.
std::string WriteTree(const std::string& path, const std::string& root, int n,
                      int fanout, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Node> t(static_cast<std::size_t>(n));
  int next = 1;
  // Numbers are handed out in rising order, so a child's number is higher than its parent's. Each
  // visited folder gets at least one child, so the loop cannot run out of folders before all n are
  // placed.
  for (int i = 0; i < n && next < n; ++i) {
    // With a fanout of 8 the draw is 0 to 7, which gives an odd count from 1 to 15, cut to the
    // folders still to place.
    const int k = std::min(n - next, 1 + static_cast<int>(rng() % fanout) * 2);
    for (int j = 0; j < k; ++j)
      t[static_cast<std::size_t>(i)].kids.push_back(next++);
  }
  for (int i = 0; i < n; ++i) {
    char name[16];
    // Zero padding makes the byte order of names follow the folder numbers.
    std::snprintf(name, sizeof name, "d%07d", i);
    t[static_cast<std::size_t>(i)].name = i == 0 ? root : name;
  }
  // Going backwards completes the totals of the children before their parent adds them up.
  for (int i = n - 1; i >= 0; --i) {
    Node& x = t[static_cast<std::size_t>(i)];
    const std::uint64_t files = rng() % (64ull << 20);
    bvx::Dir& d = x.d;
    // All kinds of size get the same value, as if no file were shared, so ranking by exclusive
    // size gives the same order as ranking by allocated size.
    d.DirectAlloc = d.DirectLogical = d.DirectExclusive = files;
    d.DirectFiles = 1 + rng() % 20;
    d.OtherFiles = {files, files, d.DirectFiles, files, files};
    d.Sub = {files, files, d.DirectFiles, 0};
    d.SubNaive = d.SubExclusive = files;
    for (int k : x.kids) {
      const bvx::Dir& c = t[static_cast<std::size_t>(k)].d;
      d.Sub.Alloc += c.Sub.Alloc;
      d.Sub.Logical += c.Sub.Logical;
      d.Sub.Files += c.Sub.Files;
      // The extra 1 is the child itself, since a folder's own Sub.Dirs counts only the folders
      // below it.
      d.Sub.Dirs += c.Sub.Dirs + 1;
      d.SubNaive += c.SubNaive;
      d.SubExclusive += c.SubExclusive;
    }
    d.ChildCount = static_cast<std::uint32_t>(x.kids.size());
    // The children's totals are final by now. This is the order Top tests its runs for, so they
    // stay sorted and need no heap.
    std::sort(x.kids.begin(), x.kids.end(), [&](int a, int b) {
      const auto& da = t[static_cast<std::size_t>(a)];
      const auto& db = t[static_cast<std::size_t>(b)];
      if (da.d.Sub.Alloc != db.d.Sub.Alloc)
        return da.d.Sub.Alloc > db.d.Sub.Alloc;
      return da.name < db.name;
    });
  }
  bvx::Meta meta;
  meta.Root = root;
  meta.Created = 1;
  auto w = bvx::Writer::Create(path, meta);
  if (!w) std::abort();
  std::vector<int> order{0};
  // The list grows while it is read, so the loop goes by index: push_back may move the elements.
  // The result is breadth first, with siblings next to each other in sorted order.
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (int k : t[static_cast<std::size_t>(order[i])].kids) order.push_back(k);
  }
  for (int i : order) {
    Node& x = t[static_cast<std::size_t>(i)];
    x.d.Name = bvx::AsBytes(x.name);
    if (!w->Add(x.d)) std::abort();
  }
  if (!w->Close()) std::abort();
  return path;
}

struct Indexes {
  std::string dir;
  std::vector<std::string> deep;  // four roots of 250,000 folders
  std::string wide;               // one root of 1,000,000 children
};

// Builds all five indexes on the first call and shares them afterwards. Callers pass the result
// into Run as an argument, so the building happens before the timing loop.
const Indexes& Fixture() {
  static const Indexes fx = [] {
    Indexes out;
    out.dir = std::filesystem::temp_directory_path() /
              ("top-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(out.dir);
    for (int r = 0; r < 4; ++r) {
      // The fixed seeds give each root its own tree, the same in every run.
      out.deep.push_back(
          WriteTree(out.dir + "/deep" + std::to_string(r) + ".bvx",
                    "/root" + std::to_string(r), 250'000, 8,
                    static_cast<std::uint64_t>(r + 1)));
    }
    out.wide =
        WriteTree(out.dir + "/wide.bvx", "/wide", 1'000'001, 1'000'000, 9);
    return out;
  }();
  return fx;
}

void Run(benchmark::State& state, const std::vector<std::string>& paths,
         bool open_each_time, std::uint64_t min = 0) {
  auto open_all = [&] {
    std::vector<bvx::Index> out;
    for (const auto& p : paths) {
      auto i = bvx::Index::Open(p);
      if (!i) std::abort();
      out.push_back(std::move(*i));
    }
    return out;
  };
  // Opened ahead of the loop, so its cost stays out of the timing.
  std::vector<bvx::Index> kept = open_all();
  for (auto _ : state) {
    // Declared inside the loop, so the indexes of one pass are destroyed before the next, within
    // the measured time.
    std::vector<bvx::Index> fresh;
    if (open_each_time) fresh = open_all();
    const auto& use = open_each_time ? fresh : kept;
    std::vector<Root> roots;
    for (std::size_t i = 0; i < use.size(); ++i) {
      // The root points into the vector behind use, which must not grow or move until Top has
      // returned.
      roots.push_back({&use[i],
                       std::string(use[i].Root().begin(), use[i].Root().end()),
                       0});
    }
    auto top =
        Top(roots, Metric::kExclusive, static_cast<int>(state.range(0)), min);
    if (!top) state.SkipWithError(top.error().message().c_str());
    benchmark::DoNotOptimize(top);
  }
}

void BM_TopDeep(benchmark::State& state) { Run(state, Fixture().deep, false); }
void BM_TopDeepWithOpen(benchmark::State& state) {
  Run(state, Fixture().deep, true);
}
void BM_TopWide(benchmark::State& state) {
  Run(state, {Fixture().wide}, false);
}
// The command's default smallest entry, 1 GiB.
void BM_TopWideMin1GiB(benchmark::State& state) {
  Run(state, {Fixture().wide}, false, 1ull << 30);
}
// A folder's own files stay below 64 MiB, so 16 folders cannot reach 1 GiB: an entry needs at
// least 17, itself included, to pass this minimum.
void BM_TopDeepMin1GiB(benchmark::State& state) {
  Run(state, Fixture().deep, false, 1ull << 30);
}
// Arg is the number of entries asked for, read in Run as state.range(0).
BENCHMARK(BM_TopDeep)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopDeepWithOpen)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopWide)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopWideMin1GiB)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopDeepMin1GiB)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::report
