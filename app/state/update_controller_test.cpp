/*
 * Runs the controller against fake work that answers from fields each test sets, and checks the
 * state it reaches. The fake feed replies through the event loop and the fake install runs on the
 * controller's worker thread, so tests start an action, then pump events with Await until the
 * state or the quit count changes. Refusals and setState take effect at once and need no waiting.
 */
#include "app/state/update_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>

#include "app/state/core_app_for_test.h"

namespace brevane::model {
namespace {

using State = UpdateController::State;

// Runs events until done holds, for a minute at most.
template <class F>
bool Await(F done) {
  QDeadlineTimer limit(60'000);
  while (!done() && !limit.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Asked once more, so that a condition met just as time runs out still counts.
  return done();
}

kit::AppcastEntry Release() {
  return kit::AppcastEntry::staged("app.brevane.Brevane", "2.0", 200);
}

// A controller whose feed answers with what the test puts in `answer`,
// after the event loop turns once, as a network reply would.
struct Fixture {
  Fixture() {
    testing::CoreApp();
    UpdateController::Work work;
    work.running = {"app.brevane.Brevane", "1.0", 100};
    // Read on each call, so a test may set refusal after the work has been handed over.
    work.refusal = [this] { return refusal; };
    work.newest = [this](std::function<void(UpdateController::Offer)> done) {
      ++asked;
      QMetaObject::invokeMethod(
          &controller, [this, done] { done(answer); }, Qt::QueuedConnection);
    };
    work.install = [this](const kit::AppcastEntry&) { return installed; };
    work.quit = [this] { ++quits; };
    // Written on the worker thread; a test reads it after the failure state has arrived, which is
    // posted after this call.
    work.log = [this](const std::string& line) { logged = line; };
    controller.setWork(work);
  }
  std::optional<std::string> refusal;
  UpdateController::Offer answer = std::optional<kit::AppcastEntry>();
  kit::UpdateResult<void> installed;
  int asked = 0;
  std::atomic<int> quits = 0;
  std::string logged;
  // Declared last so it is destroyed first: its destructor joins the worker before the fields that
  // the worker's callbacks use go away.
  UpdateController controller;
};

TEST(UpdateController, ACheckEndsAsTheFeedAnswers) {
  const kit::UpdateError offline = kit::UpdateError::feed("offline");
  struct Case {
    const char* name;
    UpdateController::Offer answer;
    bool userAsked;
    State want;
  };
  const Case cases[] = {
      {"offer", Release(), false, State::available(Release())},
      {"nothing, asked", std::optional<kit::AppcastEntry>(), true,
       State::upToDate()},
      {"nothing, quietly", std::optional<kit::AppcastEntry>(), false,
       State::idle()},
      {"error, asked", kit::Refuse(offline), true,
       State::failed("Couldn't check for updates: offline")},
      {"error, quietly", kit::Refuse(offline), false, State::idle()},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.answer = c.answer;
    f.controller.check(c.userAsked);
    // The answer is still queued here, so checking is seen before any reply.
    EXPECT_EQ(f.controller.state(), State::checking()) << c.name;
    ASSERT_TRUE(
        Await([&] { return !(f.controller.state() == State::checking()); }));
    EXPECT_EQ(f.controller.state(), c.want) << c.name;
  }
}

TEST(UpdateController, ADevelopmentBuildNeitherChecksNorInstalls) {
  Fixture f;
  f.refusal = "This is a development build";
  // A quiet check hides the refusal and an asked one shows it; either way the feed is not asked.
  f.controller.check(false);
  EXPECT_EQ(f.controller.state(), State::idle());
  f.controller.check(true);
  EXPECT_EQ(f.controller.state(), State::failed("This is a development build"));
  f.controller.install(Release());
  EXPECT_EQ(f.controller.state(), State::failed("This is a development build"));
  EXPECT_EQ(f.asked, 0);
}

TEST(UpdateController, AnInstallQuitsOnSuccessAndShowsAFailure) {
  Fixture f;
  f.controller.install(Release());
  EXPECT_TRUE(f.controller.installing());
  f.controller.check(true);  // changes nothing while installing
  EXPECT_EQ(f.asked, 0);
  ASSERT_TRUE(Await([&] { return f.quits == 1; }));
  // A successful install keeps this state; nothing resets it when quit returns.
  EXPECT_EQ(f.controller.state(), State::installing(Release()));

  Fixture g;
  g.installed = kit::Refuse(kit::UpdateError::install("tar failed: bad"));
  g.controller.install(Release());
  ASSERT_TRUE(Await([&] { return !g.controller.installing(); }));
  EXPECT_EQ(
      g.controller.state(),
      State::failed("The update could not be installed: tar failed: bad"));
  EXPECT_EQ(g.logged,
            "update failed: The update could not be installed: "
            "tar failed: bad");
  EXPECT_EQ(g.quits, 0);
}

TEST(UpdateController, TellsOfEachChange) {
  Fixture f;
  int changes = 0;
  QObject::connect(&f.controller, &UpdateController::stateChanged,
                   [&] { ++changes; });
  f.controller.setState(State::upToDate());
  f.controller.setState(State::upToDate());
  f.controller.setState(State::idle());
  // Three calls, two signals: the repeated upToDate equals the current state and is dropped.
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace brevane::model
