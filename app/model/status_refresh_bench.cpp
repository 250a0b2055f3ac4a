// The main thread's share of keeping the model in step with the engine:
//   BM_ProgressBurst      a burst of 1,000 "progress" events through
//                         handle(event:), as a fast scan sends them
//                         (per_event is the time of one)
//   BM_RefreshStatus      refreshStatus of the real engine's status reply
//                         over a store of 50 indexes with growth in every
//                         window, handed over decoded as the link's reader
//                         thread does
//   BM_DecodeStatus       that decoding, off the main thread, for scale
//   BM_StatusRoundTrip    the whole request through `serve --stdio`
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/client/engine_test_env.h"
#include "app/model/app_model.h"
#include "app/model/testing/bench_support.h"
#include "app/model/testing/test_support.h"
#include "app/tasks/awaiters.h"
#include "app/tasks/scripted_engine.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using bench::RunEngineOrAbort;

constexpr int kScannedRoots = 48;
constexpr const char* kNow = "2026-12-10T12:00:00Z";

// The engine's history fixture (one root with six scans and growth in
// every window) and 48 more roots of 40 folders each, scanned once: 50
// indexes in all.
struct StatusStore {
  bench::ScratchFolder scratch{"brevane-status-bench"};
  fs::path base = scratch.path;
  kit::Engine::Environment env;
  std::string shownRoot;  // the fixture's, which has a scan history

  StatusStore() {
    fs::create_directories(base / "store");
    fs::create_directories(base / "home");
    env = kit::engine_env::EnvWith({{"BREVANE_HOME", (base / "store").string()},
                                    {"HOME", (base / "home").string()},
                                    {"BREVANE_FAKE_NOW", kNow}});
    const std::string fixture =
        RunEngineOrAbort({"query", "fixture", "--history", "--now", kNow}, env);
    shownRoot = kit::Json::parse(fixture).at("root").get<std::string>();
    std::vector<std::string> scan{"scan"};
    for (int r = 0; r < kScannedRoots; ++r) {
      const fs::path root = base / "roots" / ("r" + std::to_string(r));
      for (int f = 0; f < 40; ++f) {
        fs::create_directories(root / ("f" + std::to_string(f)));
      }
      scan.push_back(root.string());
    }
    RunEngineOrAbort(scan, env);
  }
};

StatusStore& TheStatusStore() {
  static StatusStore store;
  return store;
}

std::unique_ptr<AppModel> NewModel(std::shared_ptr<EngineLink> link,
                                   std::string root) {
  return std::make_unique<AppModel>(
      std::move(link), std::move(root),
      testing::Quiet(std::make_shared<SystemClock>()));
}

// One status request through a real engine: its reply, decoded.
kit::Response LiveStatus(const StatusStore& store) {
  testing::App();
  auto engine = std::make_shared<EngineProcess>(
      BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, store.env);
  TaskScope scope;
  auto reply = testing::Await(
      scope, [](std::shared_ptr<EngineLink> link) -> Task<kit::Engine::Reply> {
        co_return co_await ask(link, "status");
      }(engine));
  if (!reply || !*reply) std::abort();
  return std::move(**reply);
}

void BM_ProgressBurst(benchmark::State& state) {
  testing::App();
  auto model = NewModel(nullptr, "/home/u");
  std::vector<kit::Response> events(1000);
  for (std::size_t i = 0; i < events.size(); ++i) {
    kit::Response& e = events[i];
    e.event = "progress";
    e.root = "/home/u";
    e.dirsDone = static_cast<std::int64_t>(i * 40);
    e.estimatedTotal = 40'000;
    e.currentPath = "/home/u/src/project-" + std::to_string(i) + "/lib";
    e.phase = "walk";
  }
  for (auto _ : state) {
    state.PauseTiming();
    model->setScan(std::nullopt);
    std::vector<kit::Response> burst = events;
    state.ResumeTiming();
    for (kit::Response& e : burst) model->handle(std::move(e));
  }
  state.counters["per_event"] = benchmark::Counter(
      static_cast<double>(state.iterations() * events.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProgressBurst)->Unit(benchmark::kMillisecond);

void BM_RefreshStatus(benchmark::State& state) {
  const StatusStore& store = TheStatusStore();
  const kit::Response reply = LiveStatus(store);
  // What the link hands over: a decoded reply, moved in.
  std::vector<kit::Response> ready;
  auto engine = std::make_shared<testing::ScriptedEngine>(
      [&ready](const testing::ScriptedEngine::Request&)
          -> std::optional<kit::Engine::Reply> {
        kit::Response r = std::move(ready.back());
        ready.pop_back();
        return r;
      });
  auto model = NewModel(engine, store.shownRoot);
  TaskScope scope;
  for (auto _ : state) {
    state.PauseTiming();
    ready.push_back(reply);
    state.ResumeTiming();
    testing::RunToEnd(scope, model->refreshStatus());
  }
  state.counters["indexes"] =
      static_cast<double>(reply.indexes ? reply.indexes->size() : 0);
  std::size_t culprits = 0;
  for (const auto& [window, report] :
       reply.culprits.value_or(std::map<std::string, kit::GrowthReport>{})) {
    culprits += report.culprits.size();
  }
  state.counters["culprits"] = static_cast<double>(culprits);
  state.counters["bytes"] =
      static_cast<double>(reply.raw ? reply.raw->size() : 0);
}
BENCHMARK(BM_RefreshStatus)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeStatus(benchmark::State& state) {
  const std::string raw = LiveStatus(TheStatusStore()).raw.value_or("");
  for (auto _ : state) benchmark::DoNotOptimize(kit::DecodeResponse(raw));
}
BENCHMARK(BM_DecodeStatus)->Unit(benchmark::kMillisecond);

void BM_StatusRoundTrip(benchmark::State& state) {
  const StatusStore& store = TheStatusStore();
  testing::App();
  auto engine = std::make_shared<EngineProcess>(
      BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, store.env);
  auto model = NewModel(engine, store.shownRoot);
  TaskScope scope;
  testing::RunToEnd(scope, model->refreshStatus());  // warm the engine
  for (auto _ : state) testing::RunToEnd(scope, model->refreshStatus());
}
BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brevane::model

BENCHMARK_MAIN();
