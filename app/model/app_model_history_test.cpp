// What the real engine cannot be made to do on cue, with the scripted
// engine: a reply held back while a new stops document arrives, or while
// the user loads another root.
#include <gtest/gtest.h>

#include "app/model/testing/chart_fixture.h"
#include "app/tasks/scripted_engine.h"

namespace brevane::model {
namespace {

using testing::ReplyOf;
using testing::ScriptedEngine;
using testing::SpinUntil;

// A well-formed tree reply: a single directory of 100 bytes. It has to parse, since historyTree
// also returns nothing for a failed fetch and the tests would then pass without reaching the check
// they are about.
const char kHeldNode[] =
    R"({"node": {"h": "1:0", "name": "r", "kind": "dir", "alloc": 100}})";

// Stops an hour apart, compared at index 0 and showing index 2, the present. Index 1 is past, so
// its request carries its own text, "t1", as "at".
kit::HistoryBar ThreeTreeStops() {
  std::vector<kit::HistoryStop> stops;
  for (int i = 0; i < 3; ++i) {
    stops.push_back(kit::HistoryStop{kit::Time{} + std::chrono::hours(i), true,
                                     i == 2, "t" + std::to_string(i)});
  }
  return kit::HistoryBar{stops, 0, 2};
}

std::unique_ptr<AppModel> ScriptedModel(std::shared_ptr<ScriptedEngine> e,
                                        std::shared_ptr<ManualClock> clock) {
  testing::App();
  auto model = std::make_unique<AppModel>(e, "/r", HeadlessSurroundings(clock));
  model->setTree(testing::TwoScans());
  model->setFocusID("r");
  return model;
}

TEST(HistoryScriptedTest, ATreeOfAnOlderStopsDocumentIsNeverCached) {
  auto engine = std::make_shared<ScriptedEngine>(
      [](const ScriptedEngine::Request& r)
          -> std::optional<kit::Engine::Reply> {
        // No value holds the request until release(); other operations are refused at once.
        if (r.op == "tree") return std::nullopt;
        return testing::Refused("no " + r.op);
      });
  auto clock = std::make_shared<ManualClock>(kit::Time{});
  auto model = ScriptedModel(engine, clock);
  // Unlike setHistory, storeHistory starts no showHistory, so the one tree request is
  // historyTree's own. Without a bar and a selector, historyTree would return before asking.
  model->storeHistory(ThreeTreeStops());
  model->historySelector = kit::Json{{"root", "/r"}};
  // The outer optional tells whether the task has finished, the inner one is its result.
  auto got = std::make_shared<std::optional<std::optional<kit::VTree>>>();
  model->run(testing::StoreResult(model->historyTree(1), got));
  ASSERT_TRUE(SpinUntil([&] { return engine->heldCount() == 1; }));
  EXPECT_EQ(engine->requests.back().args["at"], "t1");

  // A new document arrives (its stop 1 is another scan) before the reply.
  ++model->historyDocGeneration;
  // With the new generation, this repeats what installHistory does to a fetch in flight.
  model->historyTreeCache.clear();
  engine->release([](const ScriptedEngine::Request&) {
    return std::optional(ReplyOf(kit::Json::parse(kHeldNode)));
  });
  ASSERT_TRUE(SpinUntil([&] { return got->has_value(); }));
  EXPECT_FALSE(**got);
  EXPECT_TRUE(model->historyTreeCache.empty());
  // The count drops right after the await, before the generation check, so a discarded reply still
  // balances it.
  EXPECT_EQ(model->historyTreeFetches, 0);
}

TEST(HistoryScriptedTest, AReloadOvertakenByAnotherRootDropsItsTrees) {
  auto engine = std::make_shared<ScriptedEngine>(
      [](const ScriptedEngine::Request& r)
          -> std::optional<kit::Engine::Reply> {
        if (r.op == "tree" && !r.args.contains("base")) return std::nullopt;
        return testing::Refused("no " + r.op);
      });
  auto clock = std::make_shared<ManualClock>(kit::Time{});
  auto model = ScriptedModel(engine, clock);
  const kit::VTree shown = *model->tree();
  model->run(model->reloadAfterScan());
  ASSERT_TRUE(SpinUntil([&] { return engine->heldCount() == 1; }));
  model->setRoot("/other");
  engine->release([](const ScriptedEngine::Request&) {
    return std::optional(ReplyOf(kit::Json::parse(kHeldNode)));
  });
  // A dropped reply leaves nothing to wait for, so a fixed number of event rounds lets the reload
  // resume.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(*model->tree(), shown);
  EXPECT_FALSE(model->scanMove());
  EXPECT_EQ(engine->heldCount(), 0u) << "nothing more was asked";
}

}  // namespace
}  // namespace brevane::model
