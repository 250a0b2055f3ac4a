// The delegate's idle watch and quit duties on a manual clock, with an
// updater that records what it is asked and a model over a scripted
// engine that records its stop.
#include "app/shell/app_delegate.h"

#include <gtest/gtest.h>

#include "app/tasks/scripted_engine.h"
#include "files/temp_dir_for_test.h"

namespace brevane::ui {
namespace {

using std::chrono::seconds;

// Keeps the busy flag of each call in order and drops the trigger. The overrides do not call the
// base, so no update work starts.
struct Recording : model::AutoUpdater {
  int starts = 0;
  std::vector<bool> steps;  // busy of each idle step
  std::vector<bool> quits;  // busy of each quit
  void start() override { ++starts; }
  void step(Trigger, bool busy) override { steps.push_back(busy); }
  void quitting(bool busy) override { quits.push_back(busy); }
};

// Answers each request with nothing and only counts the stops.
struct StopCounting : model::testing::ScriptedEngine {
  StopCounting()
      : ScriptedEngine([](const Request&) { return std::nullopt; }) {}
  void stop() override { ++stops; }
  int stops = 0;
};

TEST(AppDelegateTest, IdleWatch) {
  // Each event: the seconds to move the clock on first, then what happens.
  enum class Do { fire, resign, activate };
  struct Step {
    int after;
    Do what;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::size_t wantSteps;
  };
  // The limit is inclusive: 599 s is too short, 600 s gives a step. With repeated firings the time
  // away is 600, 900 and 1200 s, so all three count. In the last case the resign at 400 s changes
  // nothing; had it restarted the time, the firing at 600 s would see only 200 s and give no step.
  const std::vector<Case> cases = {
      {"never resigned",
       {{300, Do::fire}, {300, Do::fire}, {900, Do::fire}},
       0},
      {"never activated, so never resigned",
       {{0, Do::resign}, {900, Do::fire}},
       0},
      {"599 s", {{0, Do::activate}, {0, Do::resign}, {599, Do::fire}}, 0},
      {"600 s", {{0, Do::activate}, {0, Do::resign}, {600, Do::fire}}, 1},
      {"repeated firings",
       {{0, Do::activate},
        {0, Do::resign},
        {600, Do::fire},
        {300, Do::fire},
        {300, Do::fire}},
       3},
      {"reactivated",
       {{0, Do::activate},
        {0, Do::resign},
        {600, Do::fire},
        {10, Do::activate},
        {900, Do::fire}},
       1},
      {"a second resign keeps the first time",
       {{0, Do::activate}, {0, Do::resign}, {400, Do::resign}, {200, Do::fire}},
       1},
  };
  for (const Case& c : cases) {
    // Clock, updater and delegate are new for each case, so no time or active state carries over.
    // launched() is not called, so the delegate's own timer stays off and checkIdle runs only
    // where a step says so.
    auto clock = std::make_shared<model::ManualClock>(kit::Time{});
    Recording updater;
    AppDelegate delegate(updater, clock, [] { return nullptr; });
    for (const Step& s : c.steps) {
      // The clock moves before the event, so each number is the time since the previous event.
      clock->advance(seconds(s.after));
      switch (s.what) {
        case Do::fire:
          delegate.checkIdle();
          break;
        case Do::resign:
          delegate.setActive(false);
          break;
        case Do::activate:
          delegate.setActive(true);
          break;
      }
    }
    EXPECT_EQ(updater.steps.size(), c.wantSteps) << c.name;
    // The delegate is given no model here, and without one busy is false.
    for (bool busy : updater.steps) EXPECT_FALSE(busy) << c.name;
  }
}

TEST(AppDelegateTest, QuitDuties) {
  struct Case {
    const char* name;
    bool model, engine, scanning;
    std::vector<bool> wantQuits;
    int wantStops;
  };
  // The updater hears of the quit in all four cases, even without a model. The engine is stopped
  // only when there is a model and it has an engine.
  const std::vector<Case> cases = {
      {"idle", true, true, false, {false}, 1},
      {"while scanning", true, true, true, {true}, 1},
      {"no model", false, true, false, {false}, 0},
      {"a model that never had an engine", true, false, false, {false}, 0},
  };
  for (const Case& c : cases) {
    files::testing::TempDir dir;
    auto clock = std::make_shared<model::ManualClock>(kit::Time{});
    // Made even when the model gets none, so that its count can be read and must stay 0.
    auto engine = std::make_shared<StopCounting>();
    model::AppModel::Surroundings s;
    s.clock = clock;
    s.env = kit::EnvOf({});
    s.defaults =
        std::make_shared<kit::UserDefaults>(dir.path() + "/defaults.json");
    s.arguments = {"Brevane"};
    s.release = true;
    auto model = std::make_unique<model::AppModel>(c.engine ? engine : nullptr,
                                                   dir.path(), std::move(s));
    // A scan in progress is what makes the model report itself busy.
    if (c.scanning) model->setScan(model::ScanState{dir.path()});
    Recording updater;
    // With no model wanted the lookup gives null, although the object exists.
    AppDelegate delegate(updater, clock,
                         [&] { return c.model ? model.get() : nullptr; });
    delegate.quitting();
    delegate.quitting();  // aboutToQuit once per road; twice does no more
    // One entry after two calls shows that the second call did nothing.
    EXPECT_EQ(updater.quits, c.wantQuits) << c.name;
    EXPECT_EQ(engine->stops, c.wantStops) << c.name;
  }
}

}  // namespace
}  // namespace brevane::ui
