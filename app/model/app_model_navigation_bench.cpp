// Navigation's figures. Through the engine built in this tree, over a store
// made here (a folder "top" of 21,040 folders beside a small one):
//   BM_ZoomIntoRefined  zoom(into:) of top from the root, as the chart's
//                       click sends it, until the refined tree is on screen
//   BM_Refine20k        the same refine asked with nothing folded away: a
//                       reply at the engine's budget of 20,000 nodes (so
//                       capped), grafted, measured and shown
// Without an engine, on a generated tree of 20,000 nodes at 3840 x 2160:
//   BM_Key              an arrow key: the cursor moves and the hover
//                       follows (a morph); between presses the view has
//                       drawn a frame, so the layout it starts from is
//                       cached, as on screen
//   BM_Describe         the hover line of a node, asked on every hover
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/client/engine_test_env.h"
#include "app/model/app_model.h"
#include "app/model/testing/bench_support.h"
#include "app/model/testing/headless_surroundings.h"
#include "app/model/testing/test_support.h"
#include "app/tree/generated_tree.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;

struct NavigationStore {
  fs::path base;
  kit::Engine::Environment env;
  std::string root;

  NavigationStore() {
    char dir[] = "/tmp/brevane-navigation-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    base = dir;
    root = (base / "tree").string();
    for (int i = 0; i < 40; ++i) {
      for (int j = 0; j < 25; ++j) {
        for (int k = 0; k < 20; ++k) {
          fs::create_directories(
              base / "tree" / "top" / ("d" + std::to_string(i)) /
              ("e" + std::to_string(j)) / ("f" + std::to_string(k)));
        }
      }
    }
    fs::create_directories(base / "tree" / "small");
    fs::create_directories(base / "store");
    fs::create_directories(base / "home");
    env = kit::engine_env::EnvWith({{"BREVANE_HOME", (base / "store").string()},
                                    {"HOME", (base / "home").string()}});
    bench::RunEngineOrAbort({"scan", root}, env);
  }
  ~NavigationStore() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
};

NavigationStore& TheNavigationStore() {
  static NavigationStore store;
  return store;
}

// A model with the store's root loaded; the id of "top".
std::unique_ptr<AppModel> LoadedModel(const NavigationStore& store,
                                      TaskScope& scope, std::string& top) {
  testing::App();
  auto engine = std::make_shared<EngineProcess>(
      BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, store.env);
  auto model = std::make_unique<AppModel>(
      std::move(engine), store.root,
      testing::Quiet(std::make_shared<ManualClock>(kit::Time{})));
  testing::RunToEnd(scope, model->load(store.root));
  if (!model->tree()) std::abort();
  for (const auto& id : model->tree()->order) {
    if ((*model->tree())[id].name == "top") top = id;
  }
  if (top.empty()) std::abort();
  return model;
}

void BM_ZoomIntoRefined(benchmark::State& state) {
  TaskScope scope;
  std::string top;
  auto model = LoadedModel(TheNavigationStore(), scope, top);
  const std::string root = model->tree()->root;
  int trees = 0;
  QObject::connect(model.get(), &AppModel::treeChanged, [&] { ++trees; });
  for (auto _ : state) {
    state.PauseTiming();
    model->setFocusID(root);
    testing::SpinUntil([] { return true; });
    const int before = trees;
    state.ResumeTiming();
    model->zoom(top);
    testing::SpinUntil([&] { return trees > before; });
  }
  state.counters["nodes"] = static_cast<double>(model->tree()->nodes.size());
}
BENCHMARK(BM_ZoomIntoRefined)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Refine20k(benchmark::State& state) {
  TaskScope scope;
  std::string top;
  auto model = LoadedModel(TheNavigationStore(), scope, top);
  const kit::Json request = {{"h", top.substr(2)}, {"min_fraction", 0}};
  for (auto _ : state) {
    testing::RunToEnd(scope, model->refine(request, top, false));
  }
  state.counters["nodes"] = static_cast<double>(model->tree()->nodes.size());
}
BENCHMARK(BM_Refine20k)->Unit(benchmark::kMillisecond)->UseRealTime();

struct GeneratedModel {
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(kit::Time{});
  std::unique_ptr<AppModel> model;

  explicit GeneratedModel(kit::Instrument::Mode mode) {
    testing::App();
    model =
        std::make_unique<AppModel>(nullptr, "/", HeadlessSurroundings(clock));
    kit::VTree tree = kit::generatedTree(20'000, 6);
    model->setStops({Stop{"24h", "24h", std::nullopt}, Stop::now()});
    model->setT(1);
    model->setFocusID(tree.root);
    model->setTree(std::move(tree));
    model->storeMode(mode);
    model->lastSize = QSizeF(3840, 2160);
  }
};

void BM_Key(benchmark::State& state) {
  GeneratedModel g(static_cast<kit::Instrument::Mode>(state.range(0)));
  AppModel& m = *g.model;
  m.key(ChartKey::down);
  bool right = true;
  for (auto _ : state) {
    state.PauseTiming();
    g.clock->advance(std::chrono::seconds(1));  // the last morph has ended
    benchmark::DoNotOptimize(m.frame(m.lastSize, g.clock->monotonic()));
    state.ResumeTiming();
    benchmark::DoNotOptimize(m.key(right ? ChartKey::right : ChartKey::left));
    right = !right;
  }
}
BENCHMARK(BM_Key)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_Describe(benchmark::State& state) {
  GeneratedModel g(kit::Instrument::Mode::flame);
  const std::string id = g.model->tree()->order.back();
  for (auto _ : state) benchmark::DoNotOptimize(g.model->describe(id));
}
BENCHMARK(BM_Describe)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::model

BENCHMARK_MAIN();
