// The model's own state: initial values, setters and their observers,
// start-up's once-only launch and window-state restore, tasks that end with
// the model, and the derived values the views read.
#include "app/model/app_model.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/testing/test_support.h"
#include "app/tasks/awaiters.h"
#include "app/tasks/scripted_engine.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using kit::Json;
using testing::App;
using testing::Await;
using testing::Refused;
using testing::ReplyOf;
using testing::RunToEnd;
using testing::ScriptedEngine;
using Request = ScriptedEngine::Request;

// Start time of the manual clock; the stops in the history test are set back from it by whole
// hours, so their labels can be worked out by hand.
constexpr char kStartNow[] = "2026-03-01T12:00:00Z";

// What a test may vary about the process around the model. Set the fields before calling
// surroundings(): it copies env and arguments but shares the clock and the defaults, so a test can
// still advance the clock once the model is built.
struct Inputs {
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(*kit::ParseRFC3339(kStartNow));
  std::map<std::string, std::string> env;
  // No file can exist beneath /dev/null, which is not a folder, so these defaults hold no saved
  // window state and nothing can be written there. A test that needs stored values must put in a
  // store of its own.
  std::shared_ptr<kit::UserDefaults> defaults =
      std::make_shared<kit::UserDefaults>("/dev/null/defaults");
  std::vector<std::string> arguments = {"Brevane"};

  AppModel::Surroundings surroundings() const {
    AppModel::Surroundings s = testing::Quiet(
        clock, [vars = env](const char* name) -> std::optional<std::string> {
          const auto it = vars.find(name);
          if (it == vars.end()) return std::nullopt;
          return it->second;
        });
    s.defaults = defaults;
    s.arguments = arguments;
    return s;
  }
};

// An engine with nothing indexed: every tree request fails.
std::optional<kit::Engine::Reply> Empty(const Request& r) {
  if (r.op == "status") return ReplyOf({{"indexes", Json::array()}});
  return Refused("no index");
}

TEST(AppModelTest, StartsWithTheInitialState) {
  App();
  AppModel model(nullptr, "/somewhere", Inputs().surroundings());
  EXPECT_EQ(model.root(), "/somewhere");
  EXPECT_EQ(model.stops(), std::vector<Stop>{Stop::now()});
  EXPECT_EQ(model.mode(), kit::Instrument::Mode::flame);
  EXPECT_EQ(model.forecastWindow(), ForecastWindow::h24);
  EXPECT_EQ(model.lastSize, QSizeF(1000, 600));
  EXPECT_EQ(model.historyNow, *kit::ParseRFC3339(kStartNow));
  // Construction alone makes the model the shared one.
  EXPECT_EQ(AppModel::shared(), &model);
}

// The setters do not compare the new value with the old: the same text set twice signals twice,
// and clearing a scan that was already empty counts as the first of the three scan signals.
TEST(AppModelTest, SettersSignalEveryAssignmentAndScanClearingIsLogged) {
  App();
  AppModel model(nullptr, "/r", Inputs().surroundings());
  int messages = 0;
  int scans = 0;
  QObject::connect(&model, &AppModel::messageChanged, [&] { ++messages; });
  QObject::connect(&model, &AppModel::scanChanged, [&] { ++scans; });
  model.setMessage("x");
  model.setMessage("x");
  EXPECT_EQ(messages, 2);
  model.setScan(std::nullopt);
  model.setScan(ScanState{});
  model.setScan(std::nullopt);
  EXPECT_EQ(scans, 3);
}

// start() sets its flag before it looks for an engine and returns right after, so neither loop is
// launched and no tree is asked for.
TEST(AppModelTest, StartWithoutEngineOnlyMarksStarted) {
  App();
  AppModel model(nullptr, "/r", Inputs().surroundings());
  TaskScope scope;
  ASSERT_TRUE(RunToEnd(scope, model.start()));
  EXPECT_TRUE(model.started);
  EXPECT_FALSE(model.refreshTask);
  EXPECT_FALSE(model.eventsTask);
  EXPECT_FALSE(model.tree());
}

// The first start() sets started before it can suspend, so the other two return at once. Every
// tree request is refused, so loadDisk() fails and start() goes on to load the root, which is why
// stops are asked for twice but the disk once.
TEST(AppModelTest, ThreeStartsLaunchOnce) {
  App();
  auto engine = std::make_shared<ScriptedEngine>(Empty);
  AppModel model(engine, "/r", Inputs().surroundings());
  TaskHandle a = model.run(model.start());
  TaskHandle b = model.run(model.start());
  TaskHandle c = model.run(model.start());
  ASSERT_TRUE(
      testing::SpinUntil([&] { return a.done() && b.done() && c.done(); }));
  const auto ops = engine->ops();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "disk"), 1);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "stops"), 2)
      << "the disk's and the root's stops, once each";
  EXPECT_TRUE(model.noIndex());
}

// Runs start() over three saved states, starting from /start and flame. The folder that exists
// replaces the root. The missing one changes neither root nor mode, so rings is not taken over.
// The mode "pie" has no match, so value_or keeps flame while the root still moves.
TEST(AppModelTest, StartRestoresWhatTheSavedWindowStateAllows) {
  App();
  char dir[] = "/tmp/brevane-model-state-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string there = std::string(dir) + "/there";
  fs::create_directories(there);
  struct Case {
    kit::WindowState saved;
    std::string root;
    kit::Instrument::Mode mode;
  };
  const std::vector<Case> cases = {
      {{there, "blocks", std::nullopt}, there, kit::Instrument::Mode::blocks},
      // A root that is gone restores nothing.
      {{std::string(dir) + "/gone", "rings", std::nullopt},
       "/start",
       kit::Instrument::Mode::flame},
      // An unknown mode keeps the current one.
      {{there, "pie", std::nullopt}, there, kit::Instrument::Mode::flame},
  };
  for (const Case& c : cases) {
    Inputs setup;
    // A --root without a value is enough here: start() only looks for the word itself and then
    // loads root_ without trying the disk first. The root comes from the constructor, not from
    // these arguments.
    setup.arguments = {"Brevane", "--root"};
    setup.defaults =
        std::make_shared<kit::UserDefaults>(std::string(dir) + "/defaults");
    // Saved before the model starts, since start() restores the state only once. It is stored
    // without a scope, so the restore finds it only if start() derives no scope from these
    // surroundings either.
    ASSERT_TRUE(c.saved.save(*setup.defaults, std::nullopt));
    AppModel model(std::make_shared<ScriptedEngine>(Empty), "/start",
                   setup.surroundings());
    TaskScope scope;
    ASSERT_TRUE(RunToEnd(scope, model.start()));
    EXPECT_EQ(model.root(), c.root) << c.saved.root;
    EXPECT_EQ(model.mode(), c.mode) << c.saved.mode;
  }
  fs::remove_all(dir);
}

// The word after --root is the root. When --root is the last word there is no value to read, and
// the home folder is used just as if the argument were absent.
TEST(AppModelTest, TheRootComesAfterTheFirstRootArgument) {
  const kit::EnvLookup env = [](const char* name) {
    return std::string(name) == "HOME" ? std::optional<std::string>("/home/u")
                                       : std::nullopt;
  };
  EXPECT_EQ(AppModel::rootOf({"Brevane", "--root", "/data"}, env), "/data");
  EXPECT_EQ(AppModel::rootOf({"Brevane", "--root"}, env), "/home/u");
  EXPECT_EQ(AppModel::rootOf({"Brevane"}, env), "/home/u");
}

// Counts its wakes until the clock stops or the model goes.
Task<void> Ticker(QPointer<AppModel> model, std::shared_ptr<Clock> clock,
                  std::shared_ptr<int> wakes) {
  for (;;) {
    co_await sleep(clock, std::chrono::seconds(1));
    // Tested after each wake and before the count, because the model may have gone during the
    // sleep.
    if (model.isNull()) co_return;
    ++*wakes;
  }
}

TEST(AppModelTest, TasksResumeFromTheEventLoopAndEndWithTheModel) {
  App();
  Inputs setup;
  auto model = std::make_unique<AppModel>(nullptr, "/r", setup.surroundings());
  auto wakes = std::make_shared<int>(0);
  TaskHandle ticker =
      model->run(Ticker(QPointer<AppModel>(model.get()), setup.clock, wakes));
  // Wait until the task has reached its sleep; advancing the clock earlier would find nothing to
  // wake.
  ASSERT_TRUE(
      testing::SpinUntil([&] { return setup.clock->scheduled() == 1; }));
  setup.clock->advance(std::chrono::seconds(1));
  EXPECT_EQ(*wakes, 0) << "a due sleep resumes through the loop, not inline";
  ASSERT_TRUE(testing::SpinUntil([&] { return *wakes == 1; }));

  // The ticker is suspended in a later sleep or about to enter it. Destroying the model ends it
  // there, so done() holds before the loop turns again.
  model.reset();
  EXPECT_TRUE(ticker.done());
  // Time passes and the loop runs once more, so a wake left over from the ended task would show as
  // a second count.
  setup.clock->advance(std::chrono::seconds(5));
  QCoreApplication::processEvents();
  EXPECT_EQ(*wakes, 1);
}

TEST(AppModelTest, ACancelledTaskNeverResumes) {
  App();
  Inputs setup;
  AppModel model(nullptr, "/r", setup.surroundings());
  auto wakes = std::make_shared<int>(0);
  TaskHandle ticker =
      model.run(Ticker(QPointer<AppModel>(&model), setup.clock, wakes));
  ASSERT_TRUE(
      testing::SpinUntil([&] { return setup.clock->scheduled() == 1; }));
  // The model is still alive here, so the null test in Ticker could not stop the count. That it
  // stays 0 after the sleep's due time shows that the cancel itself ends the task.
  ticker.cancel();
  EXPECT_TRUE(ticker.done());
  setup.clock->advance(std::chrono::seconds(3));
  QCoreApplication::processEvents();
  EXPECT_EQ(*wakes, 0);
}

// The cases fit rounding to the nearest unit, halves upwards, with one minute as the least. 89 s
// is 1.48 min and reads 1, while 90 s is 1.5 and reads 2. Hours begin at 1800 s, where half an
// hour rounds to 1, and 36 h is 1.5 days and reads 2. A negative age, from a time ahead of the
// clock, also reads 1 min.
TEST(AppModelTest, AgeTexts) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "1 min ago"},       {89, "1 min ago"}, {90, "2 min ago"},
      {1799, "30 min ago"},   {1800, "1 h ago"}, {35 * 3600, "35 h ago"},
      {36 * 3600, "2 d ago"}, {-5, "1 min ago"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(AppModel::age(seconds), text) << seconds;
  }
}

TEST(AppModelTest, HistoryFramesAreTheComparedAndTheShownStop) {
  App();
  AppModel model(nullptr, "/r", Inputs().surroundings());
  const kit::Time now = *kit::ParseRFC3339(kStartNow);
  // The two numbers after the stops are indexes: 0 is the compared stop, 2 the shown one. The
  // present stop loses its own time text in the frames and becomes the "Now" stop without one.
  const kit::HistoryBar bar{
      {{now - std::chrono::hours(30), true, false, "2026-02-28T06:00:00Z"},
       {now - std::chrono::hours(2), true, false, "2026-03-01T10:00:00Z"},
       {now, true, true, "2026-03-01T12:00:00Z"}},
      0,
      2};
  EXPECT_EQ(
      model.historyFrames(bar),
      (std::vector<Stop>{{"2026-02-28T06:00:00Z", "30 h ago", bar.stops[0].at},
                         {std::nullopt, "Now", now}}));
  kit::HistoryBar past = bar;
  // Index 1 lies two hours before the clock's time. The shown stop is the second frame, hence the
  // [1] below.
  past.showing = 1;
  EXPECT_EQ(model.historyFrames(past)[1].label, "2 h ago");
}

TEST(AppModelTest, DerivedValues) {
  App();
  Inputs setup;
  setup.env["BREVANE_FAKE_BADGE"] = "maybe";
  AppModel model(nullptr, "/r", setup.surroundings());
  EXPECT_FALSE(model.showsBigLoader());
  EXPECT_TRUE(model.plotUsable());
  EXPECT_EQ(model.freeSpaceLine(), "Free space unknown");
  EXPECT_EQ(model.statusLine(), "Free space unknown");
  EXPECT_EQ(model.usedFraction(), 0);
  // There is no tree yet, so a running scan alone brings up the big loader and makes the plot
  // unusable.
  model.setScan(ScanState{});
  EXPECT_TRUE(model.showsBigLoader());
  EXPECT_FALSE(model.plotUsable());

  // Taken literally, 3000 free of 2000 would be a used share of -0.5; the result is held at 0. A
  // capacity of 0 gives 0 too, instead of a division by zero.
  model.setAvail(3000);
  model.setCapacity(2000);
  EXPECT_EQ(model.usedFraction(), 0) << "more free than capacity";
  model.setCapacity(0);
  EXPECT_EQ(model.usedFraction(), 0);
  // 250 of 1000 GB free leaves 0.75 used, a value a double holds exactly, so the plain comparison
  // is sound.
  model.setAvail(250'000'000'000);
  model.setCapacity(1'000'000'000'000);
  EXPECT_EQ(model.usedFraction(), 0.75);
  EXPECT_EQ(model.freeSpaceLine(), "250 GB free of 1 TB");
  EXPECT_EQ(model.pigWeight(), kit::PigWeight::plump);
  EXPECT_EQ(model.menuBarBadge(), std::nullopt)
      << "an unknown fake tone falls back to the forecast's";

  kit::ForecastSeries series;
  series.window = "24h";
  // The series covers 24h while the chosen window becomes seven days. The badge must not take its
  // window from a series that does not match.
  model.setForecastSeries(series);
  model.setForecastWindow(ForecastWindow::d7);
  EXPECT_EQ(model.badgeWindow(), std::nullopt) << "a series of another window";

  model.setCulprits({{"24h", kit::GrowthReport{}}});
  EXPECT_EQ(model.base(), GrowthBase::h24);
  EXPECT_TRUE(model.growthReport());
}

TEST(AppModelTest, NodesAreFoundByFolderNames) {
  App();
  AppModel model(nullptr, "/r", Inputs().surroundings());
  // Without a tree even the empty path, which otherwise means the root, finds nothing.
  EXPECT_EQ(model.node({}), std::nullopt);
  // A file and two folders share the name "a". The lookup must pass over the file, though it comes
  // first in the reply, and settle on 1:1, the first of the two folders.
  kit::TreeNode reply =
      *ReplyOf(
           {{"node",
             {{"h", "1:0"},
              {"kind", "root"},
              {"name", "/r"},
              {"alloc", 30},
              {"children",
               {{{"kind", "file"}, {"name", "a"}, {"alloc", 5}},
                {{"h", "1:1"}, {"kind", "dir"}, {"name", "a"}, {"alloc", 10}},
                {{"h", "1:2"},
                 {"kind", "dir"},
                 {"name", "a"},
                 {"alloc", 9}}}}}}})
           ->node;
  model.show(kit::VTree::serve(std::span(&reply, 1)), "h:1:0");
  EXPECT_EQ(model.node({}), "h:1:0");
  EXPECT_EQ(model.node({"a"}), "h:1:1") << "folders only, the first in order";
  EXPECT_EQ(model.node({"a", "b"}), std::nullopt);
  // A path that fails at any step leaves the focus where it was: "a" exists but has no "b", so the
  // root stays focused instead of "a".
  model.focusFixture({"a", "b"});
  EXPECT_EQ(model.focusID(), "h:1:0");
  model.focusFixture({"a"});
  EXPECT_EQ(model.focusID(), "h:1:1");
}

}  // namespace
}  // namespace brevane::model
