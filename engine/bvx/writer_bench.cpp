// Writing a whole index: a synthetic breadth-first tree of 1,000,000
// directories with fan-out 10 and names drawn from a realistic mix (common
// names that repeat all over a home folder, plus unique ones).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bvx/writer.h"

namespace brevane::bvx {
namespace {

constexpr std::uint32_t kDirs = 1'000'000;
constexpr std::uint32_t kFanOut = 10;

const char* const kCommon[] = {
    "src",      "lib",      "node_modules", "build",   "test",    "docs",
    "assets",   "include",  ".git",         "objects", "refs",    "Resources",
    "Contents", "bin",      "dist",         "cache",   "Library", "images",
    "vendor",   "packages", "scripts",      "config",  "data",    "tmp",
};

// names owns the bytes that the Name of each entry in dirs views, so the two vectors have to live
// and move together, and names must not change once dirs is filled.
struct Tree {
  std::vector<std::string> names;  // per node
  std::vector<Dir> dirs;
};

// Node i's children are 10i + 1 .. 10i + 10 (breadth-first with fan-out
// 10); sizes fall with the id, so every child run is sorted.
Tree MakeTree() {
  Tree t;
  t.names.resize(kDirs);
  t.dirs.resize(kDirs);
  // A fixed start gives the same tree in each run, so timings and file sizes can be compared. The
  // draws below shift the state right first, because the low bits of a generator modulo 2^64
  // repeat after short periods.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (std::uint32_t i = 0; i < kDirs; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    if ((state >> 33) % 3 == 0) {
      t.names[i] = kCommon[(state >> 40) % std::size(kCommon)];
    } else {
      t.names[i] = "project-" + std::to_string((state >> 20) % 200000) +
                   (i % 7 == 0 ? ".photoslibrary" : "");
    }
  }
  for (std::uint32_t i = 0; i < kDirs; ++i) {
    Dir& d = t.dirs[i];
    // Node 99,999 gets first = 999,991 and so 9 children instead of 10, and later nodes are
    // leaves. The counts add up to 999,999, one less than kDirs, as Close requires.
    std::uint64_t first = std::uint64_t{kFanOut} * i + 1;
    std::uint32_t children =
        first >= kDirs ? 0
                       : static_cast<std::uint32_t>(
                             std::min<std::uint64_t>(kFanOut, kDirs - first));
    d.Name = AsBytes(t.names[i]);
    d.ChildCount = children;
    d.FileID = 5'000'000 + i * 3;
    d.CrtimeSec = 1'600'000'000 + (i % 1000) * 60;
    // Falls by 40,960 per id, down to 40,960 for the last node. No two siblings tie, so the random
    // names need not ascend.
    std::uint64_t alloc = std::uint64_t{kDirs - i} * 40960;
    d.Sub = {alloc, alloc - alloc / 8, 25, children};
    d.SubNaive = alloc + (i % 5 == 0 ? 4096 : 0);
    d.SubExclusive = alloc;
    d.DirectAlloc = children == 0 ? alloc : 4096 * 3;
    d.OwnAlloc = 4096;
    d.DirectLogical = children == 0 ? d.Sub.Logical : 5000;
    d.DirectFiles = children == 0 ? 25 : 2;
    d.DirectExclusive = d.DirectAlloc - d.OwnAlloc;
  }
  t.names.shrink_to_fit();
  return t;
}

std::string BenchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl =
      std::string(base && *base ? base : "/tmp") + "/bvx-writer-bench-XXXXXX";
  return ::mkdtemp(tmpl.data());
}

void BM_WriteIndex(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count. The tree is built once, outside the timed loop.
  static const Tree tree = MakeTree();
  const std::string dir = BenchDir();
  const std::string path = dir + "/bench.bvx";
  Meta meta;
  meta.Root = "/Users/bench";
  meta.Stats = R"({"scan":{}})";
  std::uint64_t size = 0;
  for (auto _ : state) {
    auto w = Writer::Create(path, meta);
    if (!w) {
      state.SkipWithError(w.error().message().c_str());
      break;
    }
    for (const Dir& d : tree.dirs) {
      if (auto st = w->Add(d); !st) {
        state.SkipWithError(st.error().message().c_str());
        // Leaves the inner loop only. The writer keeps its first error, so the Close below returns
        // it and ends the outer loop.
        break;
      }
    }
    if (auto st = w->Close(); !st) {
      state.SkipWithError(st.error().message().c_str());
      break;
    }
    struct stat sb;
    ::stat(path.c_str(), &sb);
    size = static_cast<std::uint64_t>(sb.st_size);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          kDirs);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["file_bytes"] = static_cast<double>(size);
  state.counters["bytes_per_dir"] = static_cast<double>(size) / kDirs;
  std::filesystem::remove_all(dir);
}
// Measured in wall time, because Close waits for the disk to sync and CPU time would leave that
// wait out.
BENCHMARK(BM_WriteIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brevane::bvx
