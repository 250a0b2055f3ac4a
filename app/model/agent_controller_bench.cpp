// The main thread's share of each agent command: the child runs on a thread
// of its own, so the CPU time reported (this thread's) is the controller's
// work around it, from the call to the published state. The engine is a
// stand-in that answers at once, so each run is short.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "app/model/agent_controller.h"
#include "app/model/testing/bench_support.h"
#include "app/model/testing/test_support.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;

constexpr char kEngine[] = R"(#!/bin/sh
if [ "$2" = status ]; then
  printf 'Loaded: true\nLast tick: 2026-12-13T16:31:53+01:00\nSamples: 42\n'
  printf 'Data: /x\nRecorder: running\n'
fi
exit 0
)";

struct Agent {
  bench::ScratchFolder scratch{"brevane-agent-bench"};
  std::shared_ptr<kit::UserDefaults> defaults =
      std::make_shared<kit::UserDefaults>(scratch.path / "defaults.json");
  std::unique_ptr<AgentController> controller;

  Agent() {
    testing::App();
    const fs::path engine = scratch.path / "brevane";
    std::ofstream(engine) << kEngine;
    fs::permissions(engine, fs::perms::owner_all);
    controller = std::make_unique<AgentController>(
        engine.string(), defaults,
        kit::EnvOf({{"HOME", scratch.path.string()},
                    {"BREVANE_HOME", (scratch.path / "store").string()}}));
  }
};

void BM_AgentRefresh(benchmark::State& state) {
  Agent agent;
  TaskScope scope;
  for (auto _ : state) {
    testing::RunToEnd(scope, agent.controller->refresh());
  }
  if (!agent.controller->status()) state.SkipWithError("no status");
}
BENCHMARK(BM_AgentRefresh)->Unit(benchmark::kMillisecond);

void BM_AgentTurnOnAndOff(benchmark::State& state) {
  Agent agent;
  TaskScope scope;
  for (auto _ : state) {
    testing::RunToEnd(scope, agent.controller->turnOn());
    testing::RunToEnd(scope, agent.controller->turnOff());
  }
  if (agent.controller->problem()) state.SkipWithError("a command failed");
  state.counters["per_command"] = benchmark::Counter(
      static_cast<double>(state.iterations() * 2),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AgentTurnOnAndOff)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::model
