// History scrubbing over a store with saved scans (`brevane query fixture
// --history`), with the engine built in this tree: stepping away from now
// and back, show requests coalesced by the debounce, a drag across three
// stops, and a stop the engine no longer has.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "app/client/engine_test_env.h"
#include "app/model/app_model.h"
#include "app/model/testing/test_support.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kit::engine_env::EnvWith;
using kit::engine_env::RunEngine;
using testing::App;
using testing::RunToEnd;
using testing::SpinUntil;

constexpr char kHistoryNow[] = "2026-03-01T12:00:00Z";
constexpr char kHistoryRoot[] = "/Users/jorvin";

// The real engine, with the tree requests it was sent kept for the test.
class CountingLink : public EngineProcess {
 public:
  using EngineProcess::EngineProcess;
  void request(std::string_view op, kit::Json args,
               kit::Engine::Done done) override {
    if (op == "tree") trees.push_back(args);
    EngineProcess::request(op, std::move(args), std::move(done));
  }
  std::vector<kit::Json> trees;
};

class HistoryEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/brevane-history-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    base_ = new fs::path(dir);
    fs::create_directories(*base_ / "store");
    fs::create_directories(*base_ / "home");
    env_ = new kit::Engine::Environment(
        EnvWith({{"BREVANE_HOME", (*base_ / "store").string()},
                 {"HOME", (*base_ / "home").string()},
                 {"BREVANE_FAKE_NOW", kHistoryNow}}));
    RunEngine({"query", "fixture", "--history", "--now", kHistoryNow}, *env_);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*base_, ec);
    delete base_;
    delete env_;
  }

  // A model showing the fixture's root with its history bar.
  AppModel& Loaded() {
    App();
    link_ = std::make_shared<CountingLink>(
        BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, *env_);
    AppModel::Surroundings s;
    s.clock = clock_;
    s.env = [](const char*) { return std::optional<std::string>(); };
    s.defaults = std::make_shared<kit::UserDefaults>("/dev/null/defaults");
    s.arguments = {"Brevane"};
    s.release = true;
    model_ = std::make_unique<AppModel>(link_, kHistoryRoot, s);
    EXPECT_TRUE(RunToEnd(scope_, model_->load(kHistoryRoot)));
    EXPECT_TRUE(model_->history());
    link_->trees.clear();
    return *model_;
  }
  // Moves the manual clock on in 16 ms ticks, letting due work run.
  void Play(double seconds) {
    for (double s = 0; s < seconds; s += 0.016) {
      clock_->advance(16ms);
      for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
  }
  // Past the debounce, then until the engine answered and the picture
  // followed (a move played to its end).
  void Settle(const std::function<bool()>& done) {
    Play(0.05);
    ASSERT_TRUE(SpinUntil(done));
    Play(2.1);
  }
  const kit::HistoryBar& Bar() { return *model_->history(); }

  std::shared_ptr<ManualClock> clock_ =
      std::make_shared<ManualClock>(*kit::ParseRFC3339(kHistoryNow));
  std::shared_ptr<CountingLink> link_;
  std::unique_ptr<AppModel> model_;
  TaskScope scope_;
  static fs::path* base_;
  static kit::Engine::Environment* env_;
};

fs::path* HistoryEngineTest::base_ = nullptr;
kit::Engine::Environment* HistoryEngineTest::env_ = nullptr;

TEST_F(HistoryEngineTest, SteppingAwayAndBackToNow) {
  AppModel& model = Loaded();
  const int compare = Bar().compare;
  const int now = *Bar().nowIndex();

  model.stepShowing(-1);
  const int past = Bar().showing;
  EXPECT_LT(past, now);
  Settle([&] { return model.pastDrawn; });
  EXPECT_FALSE(model.scanMove());
  EXPECT_EQ(model.historyDrawn, Bar());
  ASSERT_EQ(model.stops().size(), 2u);
  EXPECT_NE(model.stops()[1].label, "Now");
  EXPECT_EQ(model.t(), 1);
  EXPECT_EQ(model.compareBeforeScrub, compare);
  // The past stop's own text goes with the request; the compared one is
  // the base.
  ASSERT_FALSE(link_->trees.empty());
  EXPECT_EQ(link_->trees.back()["at"], *Bar().stops[past].raw);

  // A second step away keeps the compare stop remembered at the first;
  // back to now restores it and forgets it.
  model.setHistory([&] {
    kit::HistoryBar other = Bar();
    other.stepCompare(-1);
    return other;
  }());
  Settle([&] { return model.historyDrawn == Bar(); });
  model.stepShowing(-1);
  Settle([&] { return model.historyDrawn == Bar(); });
  EXPECT_EQ(model.compareBeforeScrub, compare);
  link_->trees.clear();
  model.backToNow();
  Settle([&] { return !model.pastDrawn; });
  EXPECT_EQ(Bar().showing, now);
  EXPECT_EQ(Bar().compare, compare);
  EXPECT_FALSE(model.compareBeforeScrub);
  ASSERT_FALSE(link_->trees.empty());
  EXPECT_FALSE(link_->trees.back().contains("at")) << "the present";
  EXPECT_EQ(model.stops()[1].label, "Now");
}

TEST_F(HistoryEngineTest, ABurstOfShowsFetchesOnlyTheLast) {
  AppModel& model = Loaded();
  model.reduceMotion = [] { return true; };
  model.stepShowing(-1);
  Play(0.016);
  model.stepShowing(-1);
  const int shown = Bar().showing;
  Settle([&] { return model.historyDrawn.has_value(); });
  EXPECT_EQ(model.historyDrawn->showing, shown);
  // One stop's tree: the compared scan's reply and the shown scan's.
  ASSERT_EQ(link_->trees.size(), 2u);
  EXPECT_EQ(link_->trees[1]["at"], *Bar().stops[shown].raw);
}

TEST_F(HistoryEngineTest, ADragAcrossThreeStops) {
  AppModel& model = Loaded();
  const kit::HistoryBar bar = Bar();
  std::vector<double> positions;
  for (std::size_t i = 0; i < bar.stops.size(); ++i) {
    positions.push_back(static_cast<double>(i) /
                        static_cast<double>(bar.stops.size() - 1));
  }
  std::vector<int> later;
  for (int i : bar.treeStops()) {
    if (i > bar.compare) later.push_back(i);
  }
  ASSERT_EQ(later.size(), 3u) << "the fixture's three stops after the compare";
  const auto at = [&](int stop) {
    return positions[static_cast<std::size_t>(stop)];
  };

  model.beginDragShowing();
  const int token = *model.showingDrag;
  model.beginDragShowing();
  EXPECT_EQ(model.showingDrag, token) << "one drag at a time";
  // From now back towards the first candidate, and forth again: each pair
  // is fetched once, then morphs from the cache.
  struct Step {
    double p;
    std::pair<int, int> pair;
    int showing;
  } steps[] = {
      {(at(later[1]) + at(later[2])) / 2 + 0.001,
       {later[1], later[2]},
       later[2]},
      {(at(later[0]) + at(later[1])) / 2 - 0.001,
       {later[0], later[1]},
       later[0]},
      {at(later[2]) + 1, {later[1], later[2]}, later[2]},
  };
  for (const Step& step : steps) {
    RunToEnd(scope_, model.dragShowing(step.p, positions));
    EXPECT_EQ(model.dragPair, step.pair) << step.p;
    ASSERT_TRUE(model.scanMove()) << step.p;
    EXPECT_EQ(Bar().showing, step.showing) << step.p;
  }
  EXPECT_EQ(model.historyTreeCache.size(), 3u);
  EXPECT_EQ(link_->trees.size(), 3u) << "each stop fetched once";
  EXPECT_EQ(model.historyTreeFetches, 0);

  // The drag ends on the nearest stop, shown without animation.
  RunToEnd(scope_, model.dragShowing(at(later[0]) + 0.01, positions));
  model.run(model.endDragShowing());
  Settle([&] { return model.historyDrawn == Bar(); });
  EXPECT_FALSE(model.showingDrag);
  EXPECT_FALSE(model.scanMove());
  EXPECT_EQ(Bar().showing, later[0]);
  EXPECT_TRUE(model.pastDrawn);
}

TEST_F(HistoryEngineTest, AStopTheEngineNoLongerHas) {
  AppModel& model = Loaded();
  const kit::VTree before = *model.tree();
  kit::HistoryBar gone = Bar();
  gone.stepShowing(-1);
  // Before the oldest scan the store keeps: pruned since the bar came.
  gone.stops[static_cast<std::size_t>(gone.showing)].raw =
      "2026-01-01T00:00:00Z";
  model.setHistory(gone);
  Settle([&] { return model.message().has_value(); });
  ASSERT_TRUE(model.message());
  EXPECT_EQ(*model.message(), "This scan isn't available any more.");
  EXPECT_EQ(*model.tree(), before) << "the picture stays";
}

}  // namespace
}  // namespace brevane::model
