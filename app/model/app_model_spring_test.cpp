// The mascot's fatness after status refreshes: set at once the first time
// and under reduced motion, sprung frame by frame on the manual clock
// otherwise, restarted from the shown value by a refresh mid-spring.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <vector>

#include "app/chart/pig.h"
#include "app/chart/spring.h"
#include "app/model/app_model.h"
#include "app/model/testing/test_support.h"
#include "app/tasks/scripted_engine.h"

namespace brevane::model {
namespace {

using namespace std::chrono_literals;
using testing::ReplyOf;
using testing::RunToEnd;
using testing::ScriptedEngine;

constexpr std::uint64_t kCapacity = 1'000'000'000;

// A status reply of a disk this full; severity 3 is a critical forecast.
kit::Json DiskStatus(double full, int severity = 0) {
  const auto avail =
      static_cast<std::uint64_t>(std::llround((1 - full) * kCapacity));
  return {{"avail", avail},
          {"capacity", kCapacity},
          {"forecast", {{"severity", severity}}}};
}

struct PigSpringTest : ::testing::Test {
  PigSpringTest() {
    testing::App();
    engine = std::make_shared<ScriptedEngine>(
        [this](const ScriptedEngine::Request& r)
            -> std::optional<kit::Engine::Reply> {
          if (r.op == "status") return ReplyOf(status);
          return testing::Refused("no " + r.op + " here");
        });
    model = std::make_unique<AppModel>(engine, "/r", testing::Quiet(clock));
  }
  void Refresh(const kit::Json& reply) {
    status = reply;
    ASSERT_TRUE(RunToEnd(scope, model->refreshStatus()));
  }
  // Lets queued work run: a spawned task's first step, a fired sleep.
  void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // One 16 ms tick of the spring.
  void Tick() {
    clock->advance(16ms);
    Settle();
  }
  bool Springing() const {
    return model->pigSpring && !model->pigSpring->done();
  }

  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(kit::Time{});
  kit::Json status;
  std::shared_ptr<ScriptedEngine> engine;
  std::unique_ptr<AppModel> model;
  TaskScope scope;
};

TEST_F(PigSpringTest, TargetIsTheFullnessRaisedWhilePopping) {
  struct Case {
    double full;
    int severity;
    double fatness;
  } cases[] = {
      {0.6, 0, 0.25},   {0.93, 0, 0.816},
      {0.93, 3, 0.904},  // popping through the forecast alone
      {0.97, 0, 0.928},  // fuller than the raised floor
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    // Before the first status the target is computed on the fly.
    const kit::Json reply = DiskStatus(c.full, c.severity);
    model->setAvail(reply["avail"].get<std::uint64_t>());
    model->setCapacity(kCapacity);
    model->setForecast(ReplyOf(reply)->forecast);
    EXPECT_NEAR(model->displayFatness(), c.fatness, 1e-9)
        << c.full << " severity " << c.severity;
  }
}

TEST_F(PigSpringTest, FirstStatusAndReducedMotionSetTheFatnessAtOnce) {
  EXPECT_FALSE(model->shownFatness());
  Refresh(DiskStatus(0.8));
  EXPECT_EQ(model->shownFatness(), 0.5);
  EXPECT_FALSE(model->pigSpring) << "the first status springs nothing";

  model->reduceMotion = [] { return true; };
  Refresh(DiskStatus(0.9));
  EXPECT_DOUBLE_EQ(model->shownFatness().value_or(0), 0.72);
  EXPECT_FALSE(Springing());
}

TEST_F(PigSpringTest, OnlyAChangeAbove0_0005Springs) {
  // Above 80 % one point of fullness is 2.2 points of fatness.
  struct Case {
    double full;
    bool springs;
  } cases[] = {{0.8, false}, {0.8002, false}, {0.7998, false}, {0.8003, true}};
  for (const Case& c : cases) {
    if (model->pigSpring) model->pigSpring->cancel();
    model->pigSpring.reset();
    model->setShownFatness(0.5);
    Refresh(DiskStatus(c.full));
    Settle();
    // So small a spring settles on its first step.
    EXPECT_EQ(model->pigSpring.has_value(), c.springs) << c.full;
    EXPECT_EQ(model->shownFatness(), c.springs ? model->displayFatness() : 0.5)
        << c.full;
  }
}

TEST_F(PigSpringTest, SpringsFrameByFrameAndSettlesOnTheTarget) {
  Refresh(DiskStatus(0.6));
  Refresh(DiskStatus(0.8));
  Settle();  // the first step runs before the first wait
  kit::Spring expected(0.25);
  expected.step(0.5, 1.0 / 60, false);
  ASSERT_TRUE(model->shownFatness());
  EXPECT_DOUBLE_EQ(*model->shownFatness(), expected.value);

  double highest = 0;
  int ticks = 0;
  while (Springing() && ticks < 600) {
    Tick();
    ++ticks;
    highest = std::max(highest, model->shownFatness().value_or(0));
  }
  EXPECT_FALSE(Springing()) << "settles";
  EXPECT_GT(highest, 0.5) << "overshoots, an underdamped spring";
  EXPECT_EQ(model->shownFatness(), 0.5) << "ends exactly on the target";
  EXPECT_EQ(clock->scheduled(), 0u) << "and stops ticking";
}

TEST_F(PigSpringTest, ARefreshMidSpringRestartsFromTheShownValue) {
  Refresh(DiskStatus(0.6));
  Refresh(DiskStatus(0.9));
  Settle();
  for (int i = 0; i < 5; ++i) Tick();
  const double shown = model->shownFatness().value();
  ASSERT_GT(shown, 0.25);
  ASSERT_LT(shown, 0.72);

  // Back towards 0.5: a fresh spring at rest at the shown value, the old
  // one silent from now on.
  Refresh(DiskStatus(0.8));
  Settle();
  kit::Spring expected(shown);
  for (int frame = 0; frame < 600; ++frame) {
    expected.step(0.5, 1.0 / 60, false);
    if (expected.settled(0.5)) break;
    ASSERT_DOUBLE_EQ(model->shownFatness().value(), expected.value)
        << "frame " << frame;
    Tick();
  }
  EXPECT_EQ(model->shownFatness(), 0.5);
}

TEST_F(PigSpringTest, ASpringOutlivesNoModel) {
  Refresh(DiskStatus(0.6));
  Refresh(DiskStatus(0.95));
  Settle();
  ASSERT_TRUE(Springing());
  model.reset();
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(clock->scheduled(), 0u);
}

}  // namespace
}  // namespace brevane::model
