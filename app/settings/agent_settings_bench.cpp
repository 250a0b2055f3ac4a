// What the Settings window costs at each show: decoding the engine's
// `config get --json` document, and reading the rescan interval straight
// from the engine's settings file.
#include <benchmark/benchmark.h>

#include "app/settings/agent_settings.h"
#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

// As the engine prints it.
constexpr char kConfigGet[] = R"({
  "auto_update": true,
  "battery_min_percent": 30,
  "history_budget": 0,
  "history_budget_effective": 1000000000,
  "path": "/home/u/.local/share/brevane/config.json",
  "roots": [
    "/home/u",
    "/usr",
    "/opt",
    "/var"
  ],
  "scan_every": "6h",
  "scan_every_hours": 6,
  "schema": "brevane.config/1",
  "throttle": "50"
}
)";

void BM_DecodeConfigGet(benchmark::State& state) {
  for (auto _ : state) {
    Result<AgentSettings> settings = AgentSettings::decode(kConfigGet);
    if (!settings) state.SkipWithError(settings.error().message().c_str());
    benchmark::DoNotOptimize(settings);
  }
}
BENCHMARK(BM_DecodeConfigGet)->Unit(benchmark::kMicrosecond);

void BM_ConfiguredInterval(benchmark::State& state) {
  files::testing::TempDir store;
  files::testing::WriteText(
      store.path() + "/config.json",
      R"({"autoUpdate": true, "batteryMinPercent": 30, "roots": ["/home/u"],)"
      R"( "scanEvery": "6h", "scanEveryHours": 6, "throttle": "50"})");
  for (auto _ : state) {
    ScanFrequency every = ScanFrequency::configured(store.path());
    benchmark::DoNotOptimize(every);
  }
}
BENCHMARK(BM_ConfiguredInterval)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::kit
