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
#include <string>
#include <vector>

#include "brief/brief.h"
#include "cli/json.h"
#include "fixture/synthetic_store.h"

extern char** environ;

namespace brevane::brief {
namespace {

namespace synthetic = fixture::synthetic;

using synthetic::WriteSamples;

// The worktrees and node_modules folders the free list probes.
constexpr char kStats[] =
    R"({"scan":{"Dirs":250000,"Files":4000000,"Errors":3,"Elapsed":9e9},)"
    R"("wumps":{"git_worktrees":{"count":8,"top":[1,2,3,4,5,6,7,8]},)"
    R"("node_modules":{"count":5,"top":[9,10,11,12,13]}}})";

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
    home = synthetic::ScratchHome("brief-bench");
    for (int r = 0; r < 4; ++r) {
      const std::string root = home + "/root" + std::to_string(r);
      for (int i = 1; i <= 13; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/d%07d", i);
        std::filesystem::create_directories(root + name);
        if (i <= 8) Git(root + name);
      }
      synthetic::SaveRoot(home, root, r, kStats);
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
    brief::BriefOptions opt;
    opt.start = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    auto report = brief::briefReport(opt);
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
}  // namespace brevane::brief
