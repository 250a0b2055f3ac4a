// Listing speed on a warm cache: a tree of 8,000 folders of 50 files each
// (400,000 entries) walked by 1, 2 and 8 threads, getdents64 + statx
// against the readdir fallback; and one folder of 200,000 files whose stat
// work is split across 1 to 8 threads.
//
// The trees are made once per process under $TMPDIR (else /tmp) and
// removed at exit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "benchmark/benchmark.h"
#include "bridge/batch.h"
#include "bridge/open_dir.h"
#include "bridge/stat_pool.h"
#include "bridge/temp_tree_for_test.h"

namespace brevane::bridge {
namespace {

// The walk expects 8000 * 50 = 400000 entries, and both benchmarks report an error on any other
// count than these constants give.
constexpr int kFolders = 8000;
constexpr int kFilesPerFolder = 50;
constexpr int kWideFiles = 200000;

// Makes empty files file-<first> to file-<first + count - 1>. A file that can't be made is passed
// over here and shows up later as a wrong entry count.
void MakeFiles(const std::string& dir, int first, int count) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = first; i < first + count; ++i) {
    std::string name = "file-" + std::to_string(i) + ".dat";
    int f = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (f >= 0) close(f);
  }
  close(fd);
}

// CPU time of the calling thread, in nanoseconds. The machine may be busy
// with other work: CPU per entry shows the cost that wall time hides.
std::int64_t ThreadCPU() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

// Runs fn(i) for i in [0, n) on `threads` threads.
template <class Fn>
void Parallel(int threads, int n, Fn fn) {
  // fetch_add hands each index to exactly one thread, so a slow item holds up only its own thread.
  // Each thread overshoots once to learn that it is done: with n = 8000 and 8 threads, `next` ends
  // at 8008.
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (int i; (i = next.fetch_add(1)) < n;) fn(i);
    });
  }
  // The threads hold references to `next` and `fn`, so they must end before this returns.
  for (std::thread& t : pool) t.join();
}

struct Trees {
  testing::TempTree tmp;
  std::vector<std::string> folders;
  std::string wide;

  Trees() {
    std::string root = tmp / "tree";
    mkdir(root.c_str(), 0700);
    for (int i = 0; i < kFolders; ++i) {
      // All paths are stored before the threads start; from then on the vector is only read and
      // needs no lock.
      folders.push_back(root + "/dir-" + std::to_string(i));
    }
    wide = tmp / "wide";
    mkdir(wide.c_str(), 0700);
    int makers = std::max(2u, std::thread::hardware_concurrency());
    Parallel(makers, kFolders, [&](int i) {
      mkdir(folders[i].c_str(), 0700);
      MakeFiles(folders[i], 0, kFilesPerFolder);
    });
    // Chunks run in parallel without clashing names: chunk 3 makes file-15000 to file-19999.
    // kChunk has to divide kWideFiles evenly (200000 / 5000 = 40), or the remainder would not be
    // made.
    constexpr int kChunk = 5000;
    Parallel(makers, kWideFiles / kChunk,
             [&](int c) { MakeFiles(wide, c * kChunk, kChunk); });
  }
};

Trees& GetTrees() {
  // The first call builds the trees and later calls reuse them. They live on the heap and are
  // deleted by the exit handler, which is registered only once they exist.
  static Trees* trees = [] {
    std::fprintf(stderr, "making %d + %d entries...\n",
                 kFolders * kFilesPerFolder, kWideFiles);
    auto* t = new Trees;
    std::atexit([] { delete &GetTrees(); });
    return t;
  }();
  return *trees;
}

// Lists one folder completely; the number of entries.
std::size_t ListFolder(const std::string& path, bool fallback, Batch& batch,
                       std::vector<Record>& records) {
  auto dir = OpenDir(path, 0, 0);
  if (!dir) return 0;
  std::size_t n = 0;
  if (!fallback) {
    for (;;) {
      records.clear();
      auto eof = batch.ReadBulk(dir->fd, records);
      // An error ends the loop just as the end of the folder does; BM_WalkTree notices it by the
      // short total.
      if (!eof || *eof) break;
      n += records.size();
    }
  } else if (auto stream = OpenDirStream(dir->fd)) {
    for (;;) {
      records.clear();
      auto eof = batch.ReadDir(*stream, records);
      if (!eof || *eof) break;
      n += records.size();
    }
  }
  // A stream made above is already destroyed here, as its scope ends with the else branch.
  close(dir->fd);
  return n;
}

void BM_WalkTree(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const bool fallback = state.range(1) != 0;
  // Fetched before the timed loop, so building the trees is not measured.
  Trees& trees = GetTrees();
  std::size_t total = 0;
  // Gathers CPU time over all iterations, as `total` does for entries, so their quotient is the
  // mean cost per entry.
  std::atomic<std::int64_t> cpu{0};
  for (auto _ : state) {
    std::atomic<std::size_t> entries{0};
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        std::int64_t cpu0 = ThreadCPU();
        // Each thread has its own buffer and records, so the listing itself shares only the `next`
        // counter.
        Batch batch(65536);
        std::vector<Record> records;
        std::size_t mine = 0;
        for (int i; (i = next.fetch_add(1)) < kFolders;) {
          mine += ListFolder(trees.folders[i], fallback, batch, records);
        }
        // Added once per thread instead of once per folder, which keeps contention out of the
        // measurement.
        entries += mine;
        cpu += ThreadCPU() - cpu0;
      });
    }
    for (std::thread& t : pool) t.join();
    total += entries;
    if (entries != static_cast<std::size_t>(kFolders) * kFilesPerFolder) {
      state.SkipWithError("wrong entry count");
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  state.counters["cpu_ns_per_entry"] =
      total > 0 ? static_cast<double>(cpu.load()) / total : 0;
  state.SetLabel(fallback ? "readdir+statx" : "getdents64+statx");
}
// 3 thread counts times 2 methods make 6 runs. Real time is used because the work happens on other
// threads, and the main thread's CPU time would hardly show it.
BENCHMARK(BM_WalkTree)
    ->ArgsProduct({{1, 2, 8}, {0, 1}})
    ->ArgNames({"threads", "fallback"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_WideFolder(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const auto batch_size = static_cast<std::size_t>(state.range(1));
  Trees& trees = GetTrees();
  // The pool and buffer outlive the iterations, so starting threads and allocating memory are not
  // timed.
  StatPool pool(threads);
  Batch batch(batch_size);
  std::vector<Record> records;
  std::size_t total = 0;
  // Whole-process CPU, helpers included.
  timespec p0;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &p0);
  for (auto _ : state) {
    // Opened anew in each iteration, because a descriptor that was read to the end would list
    // nothing more.
    auto dir = OpenDir(trees.wide, 0, 0);
    if (!dir) {
      state.SkipWithError("open failed");
      break;
    }
    std::size_t n = 0;
    for (;;) {
      records.clear();
      auto eof = pool.ReadBulk(dir->fd, batch, records);
      if (!eof || *eof) break;
      n += records.size();
    }
    close(dir->fd);
    if (n != kWideFiles) state.SkipWithError("wrong entry count");
    total += n;
  }
  timespec p1;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &p1);
  // The nanosecond part may be negative, and the sum is still right: from 1.9 s to 2.1 s gives 1e9
  // - 8e8 = 2e8 ns.
  double cpu_ns = (p1.tv_sec - p0.tv_sec) * 1e9 + (p1.tv_nsec - p0.tv_nsec);
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  state.counters["cpu_ns_per_entry"] = total > 0 ? cpu_ns / total : 0;
}
// 4 thread counts times buffers of 64 KiB and 1 MiB make 8 runs.
BENCHMARK(BM_WideFolder)
    ->ArgsProduct({{1, 2, 4, 8}, {65536, 1 << 20}})
    ->ArgNames({"threads", "batch"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::bridge
