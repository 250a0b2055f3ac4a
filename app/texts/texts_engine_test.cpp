// The time bar and the scan texts over the real engine built in this tree:
// the history fixture's stops through the client, and the progress events
// of a real rescan through the estimator.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/client/engine_test_env.h"
#include "app/history/history_bar.h"
#include "app/history/history_text.h"
#include "app/texts/scan_eta.h"
#include "app/texts/scan_text.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One instant feeds the engine's faked clock, the fixture command and the expected texts, so every
// age and weekday below is fixed. Changing it means working out those texts again.
constexpr char kTextsNow[] = "2026-03-01T12:00:00Z";  // a Sunday

// Gives each test its own temporary store and home folder, plus helpers to run the real engine
// binary against them.
class TextsEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/brevane-texts-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    base_ = dir;
    fs::create_directories(base_ / "store");
    fs::create_directories(base_ / "home");
  }
  // The engines are locals of the test bodies, so they are destroyed before this deletes the store
  // they work on.
  void TearDown() override { fs::remove_all(base_); }

  // Passes the temporary folders as the engine's store and home, with a test's own variables
  // added.
  Engine::Environment Env(const Engine::Environment& more = {}) const {
    Engine::Environment env{{"BREVANE_HOME", (base_ / "store").string()},
                            {"HOME", (base_ / "home").string()}};
    env.insert(more.begin(), more.end());
    return engine_env::EnvWith(env);
  }
  static std::unique_ptr<Engine> Start(const Engine::Environment& env) {
    return std::make_unique<Engine>(
        BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, env);
  }

  fs::path base_;
};

TEST_F(TextsEngineTest, TheHistoryFixturesStopsMakeTheBar) {
  // The fixture command and the server share this environment, so the server opens the store that
  // the command filled, under the same clock.
  const Engine::Environment env = Env({{"BREVANE_FAKE_NOW", kTextsNow}});
  engine_env::RunEngine({"query", "fixture", "--history", "--now", kTextsNow},
                        env);
  auto engine = Start(env);
  const Engine::Reply reply =
      engine->call("stops", StopsDoc::request("/Users/jorvin"));
  ASSERT_TRUE(reply) << reply.error().description();
  const std::optional<StopsDoc> doc = StopsDoc::of(*reply);
  ASSERT_TRUE(doc) << reply->raw.value_or("no line");

  // Scans 216 h, 72 h, 26 h, 8 h and 2 h before now, and the current one 5
  // minutes before; daily totals before the oldest.
  const std::vector<HistoryStop> stops = doc->bar();
  const std::optional<HistoryBar> bar = HistoryBar::initial(stops);
  ASSERT_TRUE(bar);
  // Stops the test here on a wrong count, because the third entry is read below.
  ASSERT_EQ(bar->treeStops().size(), 6u);
  EXPECT_GT(stops.size(), 6u) << "totals before the first tree stop";
  EXPECT_FALSE(stops.front().tree);
  EXPECT_EQ(bar->showing, static_cast<int>(stops.size()) - 1);
  EXPECT_TRUE(bar->showingNow());
  // The tree stops run oldest first and hold indexes into the bar's stops, so entry 2 is the 26 h
  // scan. It lies 2 h from a full day back, while the next one, at 8 h, lies 16 h off.
  EXPECT_EQ(bar->compare, bar->treeStops()[2])
      << "26 h back is nearest to a day before now";

  const Time now = *ParseRFC3339(kTextsNow);
  // London is on GMT at this date, so 26 h before 12:00Z is Saturday 10:00 and 5 minutes before is
  // Sunday 11:55.
  const Calendar london = *Calendar::named("Europe/London");
  const HistoryStop& compared = stops[static_cast<std::size_t>(bar->compare)];
  const HistoryStop& shown = stops[static_cast<std::size_t>(bar->showing)];
  EXPECT_EQ(HistoryText::chip(compared.at, now, london),
            "Viewing Sat 10:00 \u00B7 26 h ago");
  EXPECT_EQ(HistoryText::chip(shown.at, now, london),
            "Viewing Sun 11:55 \u00B7 5 min ago");
  EXPECT_EQ(HistoryText::spoken("Compared with", compared, now, london),
            "Compared with: Saturday 10:00, 26 hours ago");
  EXPECT_EQ(HistoryText::spoken("Showing", shown, now, london), "Showing: now");
  const std::optional<std::string> line = HistoryText::settingsLine(
      doc->historyBytes, doc->historyBudget, doc->oldest(), london);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->starts_with("History: ")) << *line;
  // The oldest scan, 216 h or nine days back, falls on Friday 20 February, so the line dates from
  // that scan and not from the earlier daily totals.
  EXPECT_TRUE(line->ends_with(" \u00B7 back to Fri 20 Feb")) << *line;

  const std::vector<double> positions = HistoryText::positions(stops, now);
  EXPECT_EQ(positions.front(), 0);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  // Position 1 is the right end of the bar, where the current scan sits.
  EXPECT_EQ(bar->nearest(1, positions, true), bar->showing);

  // The whole disk has its own stops, built into a bar the same way.
  const Engine::Reply disk = engine->call("stops", StopsDoc::requestDisk());
  ASSERT_TRUE(disk) << disk.error().description();
  const std::optional<StopsDoc> diskDoc = StopsDoc::of(*disk);
  ASSERT_TRUE(diskDoc) << disk->raw.value_or("no line");
  EXPECT_TRUE(HistoryBar::initial(diskDoc->bar())) << *disk->raw;

  // The stop's own text goes back to the engine for its past tree.
  const Engine::Reply past = engine->call(
      "tree",
      Json{{"root", "/Users/jorvin"}, {"at", *compared.raw}, {"rings", 1}});
  ASSERT_TRUE(past) << past.error().description();
  EXPECT_TRUE(past->node);
}

TEST_F(TextsEngineTest, ARescansProgressDrivesTheScanTexts) {
  const fs::path root = base_ / "tree";
  // Makes ten d folders of twenty e folders, each with one 4096-byte file; i = 45 gives d2/e45.
  for (int i = 0; i < 200; ++i) {
    const fs::path dir =
        root / ("d" + std::to_string(i / 20)) / ("e" + std::to_string(i));
    fs::create_directories(dir);
    std::ofstream(dir / "f") << std::string(4096, 'x');
  }
  const Engine::Environment env = Env();
  // A first scan goes into the same store before the server starts, so the walk below really is a
  // rescan.
  engine_env::RunEngine({"scan", "--json", root.string()}, env);

  auto engine = Start(env);
  // Taken before the call, so the time the request itself needs counts as elapsed.
  const auto began = std::chrono::steady_clock::now();
  const Engine::Reply started = engine->call(
      "rescan", Json{{"root", root.string()}, {"throttle", "none"}});
  ASSERT_TRUE(started) << started.error().description();
  ScanETA eta;
  std::vector<std::string> texts;
  for (;;) {
    const auto event = engine->events().next(60s);
    ASSERT_TRUE(event) << "no end of the rescan";
    // Any event other than progress ends the loop, so an unexpected one fails the check at once
    // instead of running into the timeout.
    if (event->event != "progress") {
      EXPECT_EQ(event->event, "indexed");
      break;
    }
    // Not every event need carry a total; the estimator keeps the last one given.
    if (event->estimatedTotal) {
      eta.estimatedTotal = static_cast<double>(*event->estimatedTotal);
    }
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began)
            .count();
    eta.sample(t, static_cast<double>(event->dirsDone.value_or(0)),
               event->etaSeconds);
    texts.push_back(ScanText::inlineText(eta, event->phase));
    EXPECT_FALSE(eta.text().empty());
  }
  // The engine reports the walk's start, then the save.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts.back(), "Saving\u2026") << "the last phase writes the index";
  // Only the start of these texts is checked, since what follows may vary with the speed of the
  // run.
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    EXPECT_TRUE(texts[i].starts_with("Scanning\u2026")) << texts[i];
  }
  EXPECT_TRUE(eta.progress("folders").ends_with(" folders"));
}

}  // namespace
}  // namespace brevane::kit
