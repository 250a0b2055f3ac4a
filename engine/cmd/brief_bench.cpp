// The brief report end to end over a store of four roots holding
// 1,000,000 folders in all, with a year of five-minute free-space samples,
// eight git repositories recorded as worktrees and five node_modules
// folders per root: every stage, the free list's probes under the default
// deadline (40 ms, the process being older than the budget) and the JSON
// text. The counter "cut" is the share of runs in which some candidate
// was left unchecked.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bvx/writer.h"
#include "cli/json.h"
#include "cmd/brief.h"
#include "forecast/samples.h"
#include "store/store.h"

extern char** environ;

namespace brevane::cmd {
namespace {

constexpr std::int64_t kNow = 1'780'000'000;

// A tree of n folders below root, each with up to 16 children and files of
// random sizes, written breadth first with children largest first.
void WriteTree(const std::string& path, const std::string& root, int n,
               std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  struct Node {
    std::vector<int> kids;
    bvx::Dir d;
    std::string name;
  };
  std::vector<Node> t(static_cast<std::size_t>(n));
  int next = 1;
  for (int i = 0; i < n && next < n; ++i) {
    const int k = std::min(n - next, 1 + static_cast<int>(rng() % 8) * 2);
    for (int j = 0; j < k; ++j)
      t[static_cast<std::size_t>(i)].kids.push_back(next++);
  }
  for (int i = n - 1; i >= 0; --i) {
    Node& x = t[static_cast<std::size_t>(i)];
    char name[16];
    std::snprintf(name, sizeof name, "d%07d", i);
    x.name = i == 0 ? root : name;
    const std::uint64_t files = rng() % (64ull << 20);
    bvx::Dir& d = x.d;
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
      d.Sub.Dirs += c.Sub.Dirs + 1;
      d.SubNaive += c.SubNaive;
      d.SubExclusive += c.SubExclusive;
    }
    d.ChildCount = static_cast<std::uint32_t>(x.kids.size());
    std::sort(x.kids.begin(), x.kids.end(), [&](int a, int b) {
      const bvx::Dir& da = t[static_cast<std::size_t>(a)].d;
      const bvx::Dir& db = t[static_cast<std::size_t>(b)].d;
      if (da.Sub.Alloc != db.Sub.Alloc) return da.Sub.Alloc > db.Sub.Alloc;
      return a < b;
    });
  }
  bvx::Meta meta;
  meta.Root = root;
  meta.Created = (kNow - 600) * 1'000'000'000;
  const std::string stats =
      R"({"scan":{"Dirs":250000,"Files":4000000,"Errors":3,"Elapsed":9e9},)"
      R"("wumps":{"git_worktrees":{"count":8,"top":[1,2,3,4,5,6,7,8]},)"
      R"("node_modules":{"count":5,"top":[9,10,11,12,13]}}})";
  meta.Stats = stats;
  auto w = bvx::Writer::Create(path, meta);
  if (!w) std::abort();
  std::vector<int> order{0};
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (int k : t[static_cast<std::size_t>(order[i])].kids) order.push_back(k);
  }
  for (int i : order) {
    Node& x = t[static_cast<std::size_t>(i)];
    x.d.Name = bvx::AsBytes(x.name);
    if (!w->Add(x.d)) std::abort();
  }
  w->SetStats(stats);
  if (!w->Close()) std::abort();
}

// A year of samples every five minutes, written as the appender writes
// them: the header once, then 40-byte little-endian records.
void WriteSamples(const std::string& dir) {
  const std::int64_t start = kNow - 365 * 86400;
  forecast::Sample s{start, 1ull << 40, 1ull << 39, 1ull << 39, 1'000'000};
  if (!forecast::appendRecord(dir, forecast::kSamplesFile,
                              forecast::ToRecord(s))) {
    std::abort();
  }
  std::ofstream out(dir + "/" + forecast::kSamplesFile,
                    std::ios::binary | std::ios::app);
  std::string buf;
  for (std::int64_t t = start + 300; t <= kNow; t += 300) {
    s.T = t;
    s.Free -= 1 << 16;
    s.Avail = s.Free;
    for (std::uint64_t w : forecast::ToRecord(s)) {
      for (int i = 0; i < 8; ++i)
        buf.push_back(static_cast<char>(w >> (8 * i)));
    }
  }
  out << buf;
}

void Git(const std::string& dir) {
  std::vector<std::string> args = {"git", "init", "-q", dir};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "git", nullptr, nullptr, argv.data(), environ) != 0) {
    std::abort();
  }
  ::waitpid(pid, nullptr, 0);
}

struct Fixture {
  std::string home;
  Fixture() {
    home = std::filesystem::temp_directory_path() /
           ("brief-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    store::Store st{home + "/index"};
    for (int r = 0; r < 4; ++r) {
      const std::string root = home + "/root" + std::to_string(r);
      for (int i = 1; i <= 13; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/d%07d", i);
        std::filesystem::create_directories(root + name);
        if (i <= 8) Git(root + name);
      }
      auto path = st.NewPath(
          root, store::Time(std::chrono::seconds(kNow - 600 + r)), {});
      if (!path) std::abort();
      WriteTree(*path, root, 250'000, static_cast<std::uint64_t>(r + 1));
    }
    WriteSamples(home);
    ::setenv("BREVANE_HOME", home.c_str(), 1);
    ::setenv("BREVANE_FAKE_NOW", "2026-05-28T20:26:40Z", 1);
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
};

void BM_BriefJSON(benchmark::State& state) {
  static Fixture fx;
  std::int64_t runs = 0, cut = 0;
  for (auto _ : state) {
    BriefOptions opt;
    opt.start = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    auto report = briefReport(opt);
    if (!report) {
      state.SkipWithError(report.error().message().c_str());
      return;
    }
    std::string text = cli::DumpJSON(report->doc, true);
    benchmark::DoNotOptimize(text);
    bool unchecked = report->unchecked > 0;
    for (const report::Win& w : report->wins) unchecked |= !w.Checked;
    ++runs;
    if (unchecked) ++cut;
  }
  state.counters["cut"] =
      runs > 0 ? static_cast<double>(cut) / static_cast<double>(runs) : 0;
}
BENCHMARK(BM_BriefJSON)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace brevane::cmd
