// The status report end to end over a store of four roots holding
// 1,000,000 folders in all, with a year of five-minute free-space samples:
// opening the indexes, the ledger, the top split, the known wumps, the
// carried lists, the scan histories and the JSON text.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "cli/json.h"
#include "fixture/synthetic_store.h"
#include "status/status_report.h"

namespace brevane::status {
namespace {

namespace synthetic = fixture::synthetic;

using synthetic::WriteSamples;

constexpr char kStats[] =
    R"({"scan":{"Dirs":250000,"Files":4000000,"Errors":3,"Elapsed":9e9}})";

struct Fixture {
  std::string home;
  Fixture() {
    home = synthetic::ScratchHome("status-bench");
    for (int r = 0; r < 4; ++r) {
      synthetic::SaveRoot(home, "/bench/root" + std::to_string(r), r, kStats);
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

void BM_StatusJSON(benchmark::State& state) {
  static Fixture fx;
  for (auto _ : state) {
    auto report = status::statusReport("24h", {});
    if (!report) {
      state.SkipWithError(report.error().message().c_str());
      return;
    }
    std::string text = cli::DumpJSON(report->doc, true);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_StatusJSON)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace brevane::status
