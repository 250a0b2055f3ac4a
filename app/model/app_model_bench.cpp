// The model's loads through the engine built in this tree, over a store made
// here: a tree of 21,041 folders scanned twice (so its stops document has
// two tree stops). Each figure is from the call to the tree on screen.
//   BM_LoadRoot        load(root:) as the app does it (the engine's default
//                      reply, folded to its visible rows)
//   BM_Fetch20kAndShow the same tree with nothing folded: a reply of
//                      20,000 nodes per stop, two stops, built and shown
//   BM_StartToFirstTree start() on a warm store, engine process included
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/client/engine_test_env.h"
#include "app/model/app_model.h"
#include "app/model/testing/bench_support.h"
#include "app/model/testing/test_support.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;

struct Store {
  bench::ScratchFolder scratch{"brevane-model-bench"};
  fs::path base = scratch.path;
  kit::Engine::Environment env;
  std::string root;

  Store() {
    root = (base / "tree").string();
    bench::MakeFolderGrid(base / "tree");
    fs::create_directories(base / "store");
    fs::create_directories(base / "home");
    env = kit::engine_env::EnvWith({{"BREVANE_HOME", (base / "store").string()},
                                    {"HOME", (base / "home").string()}});
    bench::RunEngineOrAbort({"scan", root}, env);
    bench::RunEngineOrAbort({"scan", root}, env);
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

std::unique_ptr<AppModel> Model(const Store& store) {
  testing::App();
  AppModel::Surroundings s;
  s.env = [](const char*) { return std::optional<std::string>(); };
  s.defaults = std::make_shared<kit::UserDefaults>(
      (store.base / "defaults.json").string());
  s.arguments = {"Brevane", "--root"};
  s.release = true;
  auto engine = std::make_shared<EngineProcess>(
      BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, store.env);
  return std::make_unique<AppModel>(std::move(engine), store.root,
                                    std::move(s));
}

void BM_LoadRoot(benchmark::State& state) {
  const Store& store = TheStore();
  auto model = Model(store);
  TaskScope scope;
  testing::RunToEnd(scope, model->load(store.root));  // warm the engine
  for (auto _ : state) {
    testing::RunToEnd(scope, model->load(store.root));
  }
  state.counters["nodes"] = static_cast<double>(model->tree()->nodes.size());
  state.counters["stops"] = static_cast<double>(model->stops().size());
}
BENCHMARK(BM_LoadRoot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Fetch20kAndShow(benchmark::State& state) {
  const Store& store = TheStore();
  auto model = Model(store);
  TaskScope scope;
  testing::RunToEnd(scope, model->discoverStops(store.root));
  const kit::Json args = {
      {"root", store.root}, {"path", ""}, {"min_fraction", 0}};
  std::size_t nodes = 0;
  for (auto _ : state) {
    auto tree = testing::Await(scope, model->fetch(args, std::nullopt));
    if (!tree || !*tree) {
      state.SkipWithError("fetch failed");
      break;
    }
    nodes = (*tree)->nodes.size();
    model->show(std::move(**tree), (*tree)->root);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["stops"] = static_cast<double>(model->stops().size());
}
BENCHMARK(BM_Fetch20kAndShow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartToFirstTree(benchmark::State& state) {
  const Store& store = TheStore();
  for (auto _ : state) {
    auto model = Model(store);
    TaskScope scope;
    testing::SpinUntil([&] { return true; });
    TaskHandle start = model->run(model->start());
    testing::SpinUntil([&] { return model->tree().has_value(); });
    state.PauseTiming();
    testing::SpinUntil([&] { return start.done(); });
    model.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToFirstTree)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brevane::model

BENCHMARK_MAIN();
