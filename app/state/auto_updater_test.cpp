/*
 * Exercises AutoUpdater on real folders and a real store, with the feed, verification and hand-off
 * played by lambdas that answer from AutoFixture's fields. A test builds a fixture, calls make and
 * drives start, step or quitting. The lambdas call back before they return, so a whole check and
 * staging is over when step returns, and the outcome can be read from the counters, the logged
 * lines and the disk.
 */
#include "app/state/auto_updater.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include "app/state/core_app_for_test.h"
#include "files/temp_dir_for_test.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using kit::AutoUpdate::Moment;

kit::AppcastEntry Offered(std::int64_t build = 200) {
  auto e = kit::AppcastEntry::staged("app.brevane.Brevane", "2.0", build);
  e.sha256 = "ab";
  return e;
}

// An updater over a real store and staging folder; the feed, staging,
// verification and hand-off answer at once as the test sets them.
struct AutoFixture {
  AutoFixture() {
    testing::CoreApp();
    place = dir.path() + "/.Brevane.app.new";
    AutoUpdater::Work w;
    w.development = development;
    w.store = kit::AutoUpdateStore(dir.path() + "/store");
    fs::create_directories(dir.path() + "/store");
    w.stagingPlace = place;
    // The lambdas capture this, so the fixture must stay where it was built; in return a test can
    // change clock, offer or verifies after make and the updater sees it.
    w.now = [this] { return clock; };
    w.background = [this] { return background; };
    w.newest = [this](std::function<void(AutoUpdater::Offer)> done) {
      ++asked;
      done(offer);
    };
    w.stage = [this](const kit::AppcastEntry&,
                     std::function<void(AutoUpdater::Staged)> done) {
      ++staged;
      fs::create_directories(place + "/Contents");
      done(place);
    };
    w.verify = [this](const std::string&, const kit::AppcastEntry&) {
      return verifies;
    };
    w.handOff = [this](const std::string& path, bool relaunch) {
      handed.push_back(path + (relaunch ? " relaunch" : " no relaunch"));
      return kit::UpdateResult<void>();
    };
    w.handedOff = [this] { return otherHandOff; };
    w.remove = [](const std::string& path) { fs::remove_all(path); };
    w.quit = [this] { ++quits; };
    w.log = [this](const std::string& line) { logged.push_back(line); };
    work = w;
  }
  AutoUpdater& make() {
    // The flag is copied by value, so a test must set development before it calls make.
    work.development = development;
    updater = std::make_unique<AutoUpdater>(work);
    return *updater;
  }
  files::testing::TempDir dir;
  std::string place;
  bool development = false;
  kit::AutoUpdate::Time clock = std::chrono::system_clock::now();
  bool background = true;
  AutoUpdater::Offer offer = Offered();
  kit::UpdateResult<void> verifies;
  bool otherHandOff = false;
  int asked = 0, staged = 0, quits = 0;
  std::vector<std::string> handed, logged;
  AutoUpdater::Work work;
  // Declared last, so it is destroyed before the fields its lambdas use and before the temporary
  // folder.
  std::unique_ptr<AutoUpdater> updater;
};

TEST(AutoUpdater, StartsOnceAndClearsALeftoverCopy) {
  AutoFixture f;
  fs::create_directories(f.place + "/old");
  AutoUpdater& u = f.make();
  u.start();
  u.start();
  EXPECT_TRUE(u.started());
  EXPECT_EQ(f.asked, 1);  // one launch step
  EXPECT_EQ(f.staged, 1);
  // The place itself exists again by now, since the launch step staged into it, so the test looks
  // for the old content.
  EXPECT_FALSE(fs::exists(f.place + "/old"));
  EXPECT_EQ(u.stagedPath(), f.place);
}

TEST(AutoUpdater, ADevelopmentBuildDoesNothing) {
  AutoFixture f;
  f.development = true;
  fs::create_directories(f.place);
  AutoUpdater& u = f.make();
  u.start();
  u.step(Moment::idle, false);
  u.quitting(false);
  EXPECT_FALSE(u.started());
  EXPECT_EQ(f.asked, 0);
  EXPECT_TRUE(fs::exists(f.place));
}

TEST(AutoUpdater, WhatEachCheckRecordsAndStages) {
  struct Case {
    const char* name;
    AutoUpdater::Offer offer;
    bool recorded;
    int staged;
    std::string log;
  };
  // A refused release counts as a check and an unreachable feed does not, though neither stages
  // anything.
  const Case cases[] = {
      {"offer", Offered(), true, 1, ""},
      {"nothing newer", std::optional<kit::AppcastEntry>(), true, 0, ""},
      {"refused signature",
       kit::Refuse(kit::UpdateError::verification("bad signature")), true, 0,
       "automatic update refused: bad signature"},
      {"unreachable", kit::Refuse(kit::UpdateError::feed("offline")), false, 0,
       "automatic update check failed: Couldn't check for updates: offline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoFixture f;
    f.offer = c.offer;
    AutoUpdater& u = f.make();
    u.step(Moment::timer, false);
    EXPECT_EQ(f.work.store.lastCheck().has_value(), c.recorded);
    EXPECT_EQ(f.staged, c.staged);
    // No logged line counts as an empty text, so one column covers the quiet cases too.
    EXPECT_EQ(f.logged.empty() ? "" : f.logged.back(), c.log);
  }
}

TEST(AutoUpdater, AnAlreadyStagedReleaseIsNotFetchedAgain) {
  AutoFixture f;
  AutoUpdater& u = f.make();
  u.step(Moment::timer, false);
  ASSERT_EQ(f.staged, 1);
  // Past the daily limit, so the feed is asked a second time; the offered entry matches staged_
  // and the check ends before stage.
  f.clock += std::chrono::hours(25);
  f.background = false;  // active: the copy waits
  u.step(Moment::timer, false);
  EXPECT_EQ(f.asked, 2);
  EXPECT_EQ(f.staged, 1);
  EXPECT_TRUE(f.handed.empty());
}

// The three steps share one clock time: the first stages, the second is held back by busy, the
// third hands the copy over and quits.
TEST(AutoUpdater, IdleInstallsAndQuits) {
  AutoFixture f;
  AutoUpdater& u = f.make();
  u.step(Moment::timer, false);
  u.step(Moment::idle, true);  // busy: waits
  EXPECT_TRUE(f.handed.empty());
  u.step(Moment::idle, false);
  EXPECT_EQ(f.handed, std::vector<std::string>{f.place + " relaunch"});
  EXPECT_EQ(f.quits, 1);
}

TEST(AutoUpdater, AtQuitAVerifiedCopyInstallsAndAChangedOneDoesNot) {
  AutoFixture f;
  AutoUpdater& u = f.make();
  u.step(Moment::timer, false);
  u.quitting(false);
  EXPECT_EQ(f.handed, std::vector<std::string>{f.place + " no relaunch"});

  AutoFixture g;
  AutoUpdater& v = g.make();
  v.step(Moment::timer, false);
  // A folder added inside Contents alters the stamp but not the file id of the staged folder, so
  // quickCandidate refuses the copy while perform still knows it as its own and removes it.
  fs::create_directories(g.place + "/Contents/added");
  v.quitting(false);
  EXPECT_TRUE(g.handed.empty());
  EXPECT_EQ(g.logged.back(),
            "staged copy changed since it verified; not installing it");
  EXPECT_FALSE(fs::exists(g.place));  // its own copy, discarded
}

TEST(AutoUpdater, AfterAnotherPathsHandOffItDoesNothingMore) {
  // A manual install handed its copy to the updater: the quit must not
  // touch the staging place the updater is about to swap.
  AutoFixture f;
  AutoUpdater& u = f.make();
  u.step(Moment::timer, false);
  f.otherHandOff = true;
  // Without the early return this change would lead to a discard, as in the test before, so the
  // surviving folder shows that quitting stopped first.
  fs::create_directories(f.place + "/Contents/added");
  u.quitting(false);
  u.step(Moment::idle, false);
  EXPECT_TRUE(f.handed.empty());
  EXPECT_TRUE(fs::exists(f.place + "/Contents/added"));
}

TEST(AutoUpdater, ACopyPutThereByAnotherPathIsNotDiscarded) {
  AutoFixture f;
  AutoUpdater& u = f.make();
  u.step(Moment::timer, false);
  // Another staging replaced the folder (the old one kept meanwhile, so
  // the new one cannot take its inode).
  fs::rename(f.place, f.dir.path() + "/aside");
  fs::create_directories(f.place + "/theirs");
  fs::remove_all(f.dir.path() + "/aside");
  // The failed verification leads to a discard, but the folder now has another file id than
  // ownFolder_, so perform leaves it on disk.
  f.verifies = kit::Refuse(kit::UpdateError::verification("changed"));
  f.clock += std::chrono::hours(1);
  u.step(Moment::timer, false);
  EXPECT_TRUE(fs::exists(f.place + "/theirs"));
  // forget runs whether or not the folder was removed.
  EXPECT_FALSE(u.stagedPath());
}

}  // namespace
}  // namespace brevane::model
