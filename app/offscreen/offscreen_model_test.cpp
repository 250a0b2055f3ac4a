/*
 * Checks the off-screen model against small fixtures written as JSON in the test itself. The
 * helpers decode and validate a fixture, and the model tests then build a model from it with a
 * chosen argument list and look at the state it ended in. ModelOptions does so from a table of
 * cases, while the privacy test also needs a status file on disk. The last two tests call the
 * history and path functions directly, without a model. Expected times come from OffscreenClock or
 * a --now argument, so they do not depend on when the tests run.
 */
#include "app/offscreen/offscreen_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/entry/offscreen_checks.h"
#include "app/model/agent_controller.h"
#include "app/offscreen/fixture_validate.h"
#include "app/privacy/privacy_memory.h"
#include "app/privacy/privacy_review.h"
#include "files/temp_dir_for_test.h"

namespace brevane::ui {
namespace {

using Args = std::vector<std::string>;
using std::chrono::seconds;

// Uses EXPECT_ because an ASSERT_ macro needs a function that returns nothing. The error's message
// is read just when the check fails, since what follows << is not evaluated on success.
Fixture Decoded(const std::string& text) {
  Result<Fixture> fixture = Fixture::decode(text);
  EXPECT_TRUE(fixture) << fixture.error().message();
  EXPECT_TRUE(Offscreen::validate(*fixture));
  return *fixture;
}

// A root of two folders; one grew when asked.
Fixture Plain(bool grew) {
  // The growth field is spliced in before Library's closing brace, which the last piece supplies.
  // That growth is what makes model() add a stop a day back. The forecast of severity 1 and
  // 500,000 is the starting value that the fill cases compare with.
  return Decoded(std::string(R"({"root": "/Users/jo", "avail": 400000000000,
    "capacity": 1000000000000,
    "forecast": {"severity": 1, "eta_full_s": 500000},
    "node": {"name": "jo", "kind": "dir", "alloc": 300, "h": "1:0",
      "children": [
        {"name": "Library", "kind": "dir", "alloc": 200, "h": "1:1")") +
                 (grew ? R"(, "growth": 20)" : "") + R"(},
        {"name": "code", "kind": "dir", "alloc": 100, "h": "1:2"}]}})");
}

Fixture Disk() {
  // The root node comes second and its path differs from the fixture's root, so a test sees
  // whether it was found by role and not by position.
  return Decoded(R"({"root": "/", "avail": 10, "capacity": 1000,
    "node": {"name": "Macintosh HD", "kind": "volume", "alloc": 900,
      "children": [
        {"name": "System", "kind": "system", "alloc": 100},
        {"name": "jo", "kind": "root", "alloc": 700, "h": "1:0",
         "path": "/Users/jo"}]}})");
}

// Follows the kids of the built tree, so the names come in display order and not in the order of
// the JSON. Nodes marked rest are left out, so the list can be compared with the folders a test
// put in.
std::vector<std::string> TopNames(const model::AppModel& m) {
  std::vector<std::string> names;
  const kit::VNode* top = m.tree()->nodes.find(m.tree()->root);
  for (const auto& kid : top->kids) {
    const kit::VNode* node = m.tree()->nodes.find(kid);
    if (node != nullptr && !node->rest) names.push_back(node->name);
  }
  return names;
}

TEST(OffscreenModelTest, StopsFollowGrowthAndTheClockIsPinned) {
  const kit::Time fixed = OffscreenClock::fixed();
  // Growth decides the number of stops, and the position follows as the index of the last one: two
  // stops give 1.0, one gives 0.0.
  for (const bool grew : {false, true}) {
    auto m = Offscreen::model(Plain(grew), {"Brevane", "--snapshot", "o"});
    ASSERT_TRUE(m->tree());
    EXPECT_EQ(m->stops().size(), grew ? 2u : 1u);
    EXPECT_EQ(m->t(), grew ? 1.0 : 0.0);
    EXPECT_EQ(m->stops().back().label, "Now");
    if (grew) {
      EXPECT_EQ(m->stops()[0].base, "24h");
      // An exact comparison works because the model takes its instant from the fixed clock when
      // there is no --now.
      EXPECT_EQ(m->stops()[0].at, fixed - seconds(86'400));
    }
    EXPECT_EQ(m->labelClock(), fixed);
    EXPECT_FALSE(m->diskView());
    EXPECT_EQ(m->engine, nullptr);
  }
  // With --now the label clock has to answer the given instant instead of the fixed one.
  auto later = Offscreen::model(Plain(false),
                                {"Brevane", "--now", "2026-10-10T00:00:00Z"});
  EXPECT_EQ(later->labelClock(), *kit::ParseRFC3339("2026-10-10T00:00:00Z"));
}

TEST(OffscreenModelTest, ModelOptions) {
  struct Case {
    const char* name;
    Fixture fixture;
    Args args;
    // An ASSERT_ that fails inside a check leaves just that lambda, so the cases after it still
    // run.
    std::function<void(model::AppModel&)> check;
  };
  // Building the table already runs code: the horizon 2d case makes a model without options to
  // learn the horizon that an unmatched label has to leave in place.
  const std::vector<Case> cases = {
      {"unmeasured",
       Plain(false),
       {"--state", "unmeasured"},
       [](model::AppModel& m) {
         // Display order puts the sized folders first.
         EXPECT_EQ(TopNames(m),
                   (std::vector<std::string>{"Library", "code", "Backups",
                                             "Parallels", "Mail"}));
         // The tree's ids put h: in front of a handle, so 9:1 is looked up as h:9:1. The three
         // nodes carry different flags, and each of these must lead to unmeasured.
         for (const char* handle : {"h:9:1", "h:9:2", "h:9:3"}) {
           const kit::VNode* node = m.tree()->nodes.find(handle);
           ASSERT_NE(node, nullptr) << handle;
           EXPECT_TRUE(node->unmeasured) << handle;
         }
       }},
      {"disk root",
       Disk(),
       {},
       [](model::AppModel& m) {
         EXPECT_TRUE(m.diskView());
         // The fixture's own root is /, so this value can only come from the path of the root
         // node.
         EXPECT_EQ(m.root(), "/Users/jo");
       }},
      {"fill 97",
       Plain(false),
       {"--fill", "97"},
       [](model::AppModel& m) {
         // 1 - 97 / 100 leaves 0.03 of 1,000,000,000,000. The fixture's estimate of 500,000 lies
         // beyond 72,000 and is cut down to it.
         EXPECT_EQ(m.avail(), 30'000'000'000u);
         EXPECT_EQ(m.forecast()->severity, 3);
         EXPECT_EQ(m.forecast()->etaFullS, 72'000);
       }},
      {"fill 0",
       Plain(false),
       {"--fill", "0"},
       [](model::AppModel& m) {
         // Nothing used means the whole capacity is free, and a level below 60 also replaces the
         // fixture's severity of 1 by 0.
         EXPECT_EQ(m.avail(), 1'000'000'000'000u);
         EXPECT_EQ(m.forecast()->severity, 0);
         EXPECT_EQ(m.forecast()->etaFullS, 3'542'400);
       }},
      {"fill 75",
       Plain(false),
       {"--fill", "75"},
       [](model::AppModel& m) {
         // A level from 60 up to 90 changes the free space and must leave the fixture's forecast
         // alone.
         EXPECT_EQ(m.avail(), 250'000'000'000u);
         EXPECT_EQ(m.forecast()->severity, 1);
         EXPECT_EQ(m.forecast()->etaFullS, 500'000);
       }},
      {"fill 92",
       Plain(false),
       {"--fill", "92"},
       [](model::AppModel& m) {
         // 92 lies in the range from 90 through 95, where a set estimate replaces the fixture's
         // 500,000.
         EXPECT_EQ(m.forecast()->severity, 2);
         EXPECT_EQ(m.forecast()->etaFullS, 207'360);
       }},
      {"horizon 3d",
       Plain(false),
       {"--view", "wump", "--horizon", "3d"},
       [](model::AppModel& m) {
         EXPECT_TRUE(m.showWump());
         EXPECT_EQ(m.wumpHorizon(), 72);
       }},
      {"horizon 2d",
       Plain(false),
       {"--horizon", "2d"},
       [before = Offscreen::model(Plain(false), {})->wumpHorizon()](
           model::AppModel& m) { EXPECT_EQ(m.wumpHorizon(), before); }},
      {"view rings, mode blocks",
       Plain(false),
       {"--view", "rings", "--mode", "blocks"},
       [](model::AppModel& m) {
         // --view sets rings first and --mode is applied later, so the later one has to win.
         EXPECT_EQ(m.mode(), kit::Instrument::Mode::blocks);
       }},
      {"compare, and a base no stop has",
       Plain(true),
       {"--compare", "24h", "--base", "7d"},
       [](model::AppModel& m) { EXPECT_EQ(m.compareBase(), "24h"); }},
      {"compare, and the base of a stop",
       Plain(true),
       {"--compare", "7d", "--base", "24h"},
       [](model::AppModel& m) { EXPECT_EQ(m.compareBase(), "24h"); }},
      {"history",
       Plain(false),
       {"--history"},
       [](model::AppModel& m) {
         // Repeats the 7,800 s that model() takes off its instant, so the two must change
         // together.
         const kit::Time start = OffscreenClock::fixed() - seconds(7'800);
         ASSERT_TRUE(m.scanHistory());
         EXPECT_EQ(m.scanHistory()->last.incremental->outcome, "done");
         EXPECT_EQ(m.scanHistory()->last.incremental->start,
                   Offscreen::InstantText(start));
         // The full run has to lie 72,000 s before the incremental one.
         EXPECT_EQ(m.scanHistory()->last.full->start,
                   Offscreen::InstantText(start - seconds(72'000)));
         EXPECT_EQ(m.lastScan(), start);
       }},
      {"history deferred",
       Plain(false),
       {"--history", "--last-outcome", "deferred"},
       [](model::AppModel& m) {
         EXPECT_EQ(m.scanHistory()->last.incremental->outcome, "deferred");
         // The last scan moves an hour before the start of the deferred run, 11,400 s before the
         // fixed instant.
         EXPECT_EQ(m.lastScan(),
                   OffscreenClock::fixed() - seconds(7'800 + 3'600));
       }},
      {"review without privacy",
       Plain(false),
       {"--review", "summary"},
       [](model::AppModel& m) {
         // --review is read after a privacy document has been accepted, so on its own it must
         // change nothing.
         EXPECT_FALSE(m.review());
         EXPECT_FALSE(m.privacy());
       }},
      {"empty",
       Plain(false),
       {"--state", "empty"},
       [](model::AppModel& m) {
         EXPECT_FALSE(m.tree());
         EXPECT_TRUE(m.noIndex());
       }},
      {"scanning",
       Plain(false),
       {"--state", "scanning", "--scan-mode", "full"},
       [](model::AppModel& m) {
         ASSERT_TRUE(m.scan());
         // The end of 60 samples of 20,000 each.
         EXPECT_EQ(m.scan()->done, 1'200'000);
         EXPECT_EQ(m.scan()->mode, "full");
         // Checks that the current path is put together from the fixture's root.
         EXPECT_TRUE(m.scan()->currentPath->starts_with("/Users/jo/Library/"));
       }},
      {"agent card",
       Plain(false),
       {"--state", "agent-card"},
       [](model::AppModel& m) {
         // The model sets a preview just when it has an agent, so both are required before the
         // card is read.
         ASSERT_TRUE(m.agent && m.agent->preview);
         EXPECT_TRUE(m.agent->preview->card);
       }},
  };
  // Each case gets a model of its own, so options can't carry over to the next, and the trace puts
  // the case's name into a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // model() takes the whole argument list, so the program name leads it here as well.
    Args args = {"Brevane", "--snapshot", "o"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto m = Offscreen::model(c.fixture, args);
    c.check(*m);
  }
}

TEST(OffscreenModelTest, APrivacyRunKeepsItsAnswersToItself) {
  files::testing::TempDir dir;
  const std::string file = dir.path() + "/status.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before model() reads it.
  std::ofstream(file) << R"({"ok": true, "privacy": {"folders": [
      {"path": "/Users/jo/Desktop", "label": "~/Desktop", "kind": "protected",
       "state": "needs_permission"},
      {"path": "/Users/jo/Documents", "label": "~/Documents",
       "kind": "protected", "state": "needs_permission"}],
      "needs_permission": 2, "unmeasured_bytes": 0,
      "full_disk_access": false}})";
  auto m =
      Offscreen::model(Plain(false), {"Brevane", "--snapshot", "o", "--privacy",
                                      file, "--review", "summary", "--lost"});
  ASSERT_TRUE(m->privacy());
  EXPECT_TRUE(m->privacyBanner());
  EXPECT_TRUE(m->snapshotOnly);
  EXPECT_EQ(m->privacyLostPreview, true);
  ASSERT_TRUE(m->review());
  // model() gets here by recording one folder as granted, moving on, recording a denial and moving
  // on again.
  EXPECT_EQ(m->review()->stage.place,
            kit::PrivacyReview::Stage::Place::summary);
  // Read back from the same memory first, to show that the answer was taken at all. Otherwise the
  // check on the model's own defaults would pass for the wrong reason.
  m->privacyMemory->answer("~/Documents", true, "inode:1");
  EXPECT_TRUE(m->privacyMemory->allowed("inode:1").contains("~/Documents"));
  // The model's own defaults never saw it.
  EXPECT_FALSE(
      kit::PrivacyMemory(m->surroundings().env, m->surroundings().defaults)
          .allowed("inode:1")
          .contains("~/Documents"));
  // A reply without a privacy document leaves the model as it was.
  std::ofstream(file, std::ios::trunc) << R"({"ok": true})";
  // This reply decodes but holds no privacy document. snapshotOnly is checked too, because it
  // would show a model changed before that was noticed.
  auto none = Offscreen::model(
      Plain(false), {"Brevane", "--snapshot", "o", "--privacy", file});
  EXPECT_FALSE(none->privacy());
  EXPECT_FALSE(none->snapshotOnly);
}

TEST(OffscreenModelTest, SyntheticHistoryEstimates) {
  // Without an incremental run the full one is not moved back, so its start is the fixed instant
  // itself.
  const kit::ScanHistory h = Offscreen::syntheticHistory(
      OffscreenClock::fixed(), "/r", false, std::nullopt);
  EXPECT_FALSE(h.last.incremental);
  EXPECT_EQ(h.last.full->start, "2026-10-09T09:41:00Z");
  // Eleven minutes are 660 s, and 660 / 1.1 = 600 is multiplied by the factors 1.0, 1.0, 1.1, 1.2
  // and 2.3.
  const std::map<std::string, double> want = {
      {"none", 600}, {"75", 600}, {"50", 660}, {"25", 720}, {"10", 1380}};
  for (const auto& [level, s] : want) {
    // Factors such as 1.1 have no exact binary form, so the products are compared with a small
    // tolerance.
    EXPECT_NEAR(h.eta.full->at(level).seconds, s, 1e-9) << level;
    EXPECT_EQ(h.eta.full->at(level).source,
              level == "50" ? "history" : "curve");
  }
}

TEST(OffscreenModelTest, TildePath) {
  // Covers both kinds of home folder, each with a path below it and on its own, and then a path
  // outside them and a relative one.
  const std::pair<const char*, const char*> cases[] = {
      {"/Users/jo/Library/Caches", "~/Library/Caches"},
      {"/home/jo/.cache", "~/.cache"},
      {"/Users/jo", "/Users/jo"},
      {"/home/jo", "/home/jo"},
      {"/opt/x/y", "/opt/x/y"},
      {"relative/a/b", "relative/a/b"},
  };
  for (const auto& [path, want] : cases)
    EXPECT_EQ(Offscreen::tildePath(path), want) << path;
}

}  // namespace
}  // namespace brevane::ui
