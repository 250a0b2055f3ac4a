// Loading against a scripted engine, for what the real engine cannot be
// made to do: refuse the stops document, answer growth-base probes at
// chosen times, cap or drop a reply's node, hold a reply back while a
// second load runs, exit with requests pending, and hold unmeasured folders
// that newer indexes cover.
#include <gtest/gtest.h>

#include "app/model/app_model.h"
#include "app/model/testing/test_support.h"
#include "app/tasks/scripted_engine.h"

namespace brevane::model {
namespace {

using kit::Json;
using testing::App;
using testing::Await;
using testing::Refused;
using testing::ReplyOf;
using testing::RunToEnd;
using testing::ScriptedEngine;
using Request = ScriptedEngine::Request;

// The fixed present of the tests. Expected ages are counted from it: a stop at
// 2026-02-28T12:00:00Z is exactly 24 hours back.
constexpr char kLoadingNow[] = "2026-03-01T12:00:00Z";

// The result is dereferenced unchecked, so the text must be a full date-time with a zone; a typo
// in a literal fails here, not in an expectation.
kit::Time At(const char* text) { return *kit::ParseRFC3339(text); }

// Hides testing::Quiet, which it calls by its qualified name, to pin the clock: age labels then do
// not depend on the day the tests run.
AppModel::Surroundings Quiet() {
  return testing::Quiet(std::make_shared<ManualClock>(At(kLoadingNow)));
}

// A folder tree reply: root r with one child folder per name.
Json TreeLine(const std::string& root, std::vector<std::string> kids = {"a"},
              Json extra = Json::object()) {
  // Handles are numbered in the order of the names, from 1:1 on, with 1:0 left for the root. Tests
  // rely on this: the second name given is always the folder 1:2. The text before the colon stands
  // for the index, so all of these belong to index 1.
  Json children = Json::array();
  int n = 1;
  for (const std::string& kid : kids) {
    children.push_back({{"h", "1:" + std::to_string(n++)},
                        {"kind", "dir"},
                        {"name", kid},
                        {"alloc", 10}});
  }
  Json line = {{"node",
                {{"h", "1:0"},
                 {"kind", "root"},
                 {"name", root},
                 {"path", root},
                 {"alloc", 100},
                 {"dirs", 7},
                 {"children", children}}}};
  // Merges at the top level, beside "node": {"truncated", true} marks the whole reply. An extra
  // that itself had a "node" would replace the one built above, children included.
  line.update(extra);
  return line;
}

// Keeps a second reference to the engine the model uses, so that a test can read the requests sent
// and release held replies while the model runs.
class LoadingTest : public ::testing::Test {
 protected:
  // Replaces the engine of an earlier call, so a test that builds several models sees the requests
  // of the latest one. A script that returns nullopt holds its reply back until release().
  std::unique_ptr<AppModel> Model(ScriptedEngine::Script script) {
    App();
    engine = std::make_shared<ScriptedEngine>(std::move(script));
    return std::make_unique<AppModel>(engine, "/", Quiet());
  }
  std::shared_ptr<ScriptedEngine> engine;
  TaskScope scope;
};

// The engine keeps no history: stops are refused, probes answer per base.
std::optional<kit::Engine::Reply> Probes(
    const Request& r, const std::map<std::string, Json>& growthBases) {
  // Refusing "stops" is what sends findStops on to its probes. A probe is told from a real tree
  // request by its zero rings; the default of -1 keeps a request without rings from passing for
  // one.
  if (r.op == "stops") return Refused("unknown op");
  if (r.op == "tree" && r.args.value("rings", -1) == 0) {
    const auto it = growthBases.find(r.args.value("base", ""));
    if (it == growthBases.end()) return Refused("no summary");
    Json line = TreeLine("/r", {});
    // A base mapped to null gives a good reply without a growth base, which findStops skips just
    // as it skips a refusal.
    if (!it->second.is_null()) line["growth_base"] = it->second;
    return ReplyOf(line);
  }
  // Any other request fails, "status" and trees with rings included, so a test that needs those
  // must answer them before it falls back to this function.
  return Refused("unexpected " + r.op);
}

TEST_F(LoadingTest, ProbedStopsAreOldestFirstWithNowLast) {
  const std::map<std::string, Json> bases = {
      {"168h", {{"at", "2026-02-22T12:00:00Z"}}},
      // The same time again: the longer look-back keeps it.
      {"144h", {{"at", "2026-02-22T12:00:00Z"}}},
      {"96h", {{"at", "2026-02-25T12:00:00Z"}, {"fallback", true}}},
      {"72h", {{"at", "2026-02-26T12:00:00.5Z"}}},  // fractions: unusable
      {"48h", {{"at", "2026-02-27T12:00:00"}}},     // no zone: unusable
      {"24h", {{"at", "2026-02-28T12:00:00Z"}}},
      // Probed last, yet older than the 24h stop.
      {"1h", {{"at", "2026-02-27T00:00:00Z"}}},
  };
  auto model = Model([&](const Request& r) { return Probes(r, bases); });
  const auto stops = Await(scope, model->stopsFor("/r", false));
  ASSERT_TRUE(stops);
  // The label follows the time found, not the base asked for: the 1h probe answered with a time 60
  // hours back, so it reads "3 d ago" and sorts before 24h. Its base stays "1h", since that is
  // what later tree requests send.
  const std::vector<Stop> want = {
      {"168h", "7 d ago", At("2026-02-22T12:00:00Z")},
      {"1h", "3 d ago", At("2026-02-27T00:00:00Z")},
      {"24h", "24 h ago", At("2026-02-28T12:00:00Z")},
      Stop::now(),
  };
  EXPECT_EQ(*stops, want);
  // Probes name the root (also for the disk) and ask for the root alone.
  const Request& probe = engine->requests.at(1);
  // Request 0 is the refused "stops"; the probes follow it, longest look-back first.
  EXPECT_EQ(
      probe.args,
      (Json{{"root", "/r"}, {"path", ""}, {"rings", 0}, {"base", "168h"}}));
}

TEST_F(LoadingTest, NoUsableProbeLeavesOnlyNow) {
  auto model = Model([](const Request& r) { return Probes(r, {}); });
  const auto stops = Await(scope, model->stopsFor("/r", true));
  ASSERT_TRUE(stops);
  // The list is never empty, even when all probes fail. Loads set t to the size less one, so a
  // lone Now gives t = 0 rather than -1.
  EXPECT_EQ(*stops, std::vector<Stop>{Stop::now()});
  EXPECT_EQ(engine->requests.front().args, (Json{{"disk", true}}));
  EXPECT_EQ(engine->requests.size(), 9u) << "stops, then eight probes";
}

TEST_F(LoadingTest, FetchSendsOneRequestPerStop) {
  auto model = Model([](const Request&) { return ReplyOf(TreeLine("/r")); });
  const std::vector<Stop> twoStops = {{"24h", "24 h ago", std::nullopt},
                                      Stop::now()};
  struct Case {
    Json args;
    std::vector<Stop> stops;
    std::string op;
    std::vector<Json> sent;
  };
  // In the first case "disk" picks the operation and is taken out of the arguments, and the
  // missing rings become 5. In the second the past stop's 24h overrides the caller's base, while
  // Now has no base of its own and lets "x" through. In the third an empty list, unlike nullopt,
  // asks nothing and still yields a tree of one frame.
  const std::vector<Case> cases = {
      {{{"disk", true}},
       twoStops,
       "disk",
       {{{"rings", 5}, {"base", "24h"}}, {{"rings", 5}}}},
      {{{"root", "/r"}, {"path", ""}, {"rings", 2}, {"base", "x"}},
       twoStops,
       "tree",
       {{{"root", "/r"}, {"path", ""}, {"rings", 2}, {"base", "24h"}},
        {{"root", "/r"}, {"path", ""}, {"rings", 2}, {"base", "x"}}}},
      {{{"h", "1:0"}}, {}, "", {}},
  };
  for (const Case& c : cases) {
    // The cases share one engine, so its record must start empty for the count and the indexes
    // below to hold.
    engine->requests.clear();
    const auto tree = Await(scope, model->fetch(c.args, c.stops));
    ASSERT_TRUE(tree && *tree) << c.args;
    EXPECT_EQ(tree->value().frames(), c.stops.empty() ? 1 : 2);
    ASSERT_EQ(engine->requests.size(), c.sent.size()) << c.args;
    // Requests are compared by position: they go out in the order of the stops, past before Now.
    for (std::size_t i = 0; i < c.sent.size(); ++i) {
      EXPECT_EQ(engine->requests[i].op, c.op);
      EXPECT_EQ(engine->requests[i].args, c.sent[i]) << c.args;
    }
  }
}

TEST_F(LoadingTest, FetchReportsCappedRepliesAndMissingNodes) {
  bool withNode = true;
  auto model = Model([&](const Request&) {
    // The flag is captured by reference, so changing it below changes the replies of the same
    // model.
    return ReplyOf(withNode ? TreeLine("/r", {"a"}, {{"truncated", true}})
                            : Json{{"volume", "v"}});
  });
  const auto capped = Await(scope, model->fetch({{"h", "1:0"}}, std::nullopt));
  ASSERT_TRUE(capped && *capped);
  EXPECT_EQ(model->message(),
            "Showing part of this folder (the response was capped).");
  // From here the reply succeeds but carries no node. That passes the check for a failed reply and
  // is turned down by the later check for the node itself.
  withNode = false;
  const auto none = Await(scope, model->fetch({{"h", "1:0"}}, std::nullopt));
  ASSERT_TRUE(none);
  ASSERT_FALSE(*none);
  EXPECT_EQ(none->error(), kit::EngineError::badResponse());
}

TEST_F(LoadingTest, ALoadKeepsTheCappedNoticeOfItsOwnTree) {
  auto model = Model([](const Request& r) -> std::optional<kit::Engine::Reply> {
    // Five rings is what a load asks for by default, so this catches the trees and leaves the
    // zero-ring probes to Probes.
    if (r.op == "tree" && r.args.value("rings", -1) == 5) {
      return ReplyOf(TreeLine("/r", {"a"}, {{"truncated", true}}));
    }
    if (r.op == "ancestors") return ReplyOf({{"ancestors", Json::array()}});
    return Probes(r, {});
  });
  ASSERT_TRUE(RunToEnd(scope, model->load("/r")));
  ASSERT_TRUE(model->tree());
  // The load clears the message at its end unless its own reply was capped; clearing it regardless
  // would wipe the notice applyFetched had just set.
  EXPECT_EQ(model->message(),
            "Showing part of this folder (the response was capped).");
}

TEST_F(LoadingTest, AnOvertakenLoadDropsItsTree) {
  // /a has an earlier scan (two stops) and its tree reply is held back
  // while /b, without one, loads. /b must stay on screen with its own stops
  // when /a's reply finally arrives.
  bool holdA = true;
  // The script tells the two loads apart by the root in the request. Ancestors are answered with
  // an empty list because a load that completes asks for them last.
  auto model =
      Model([&](const Request& r) -> std::optional<kit::Engine::Reply> {
        const std::string root = r.args.value("root", "");
        if (r.op == "tree" && r.args.value("rings", -1) == 5) {
          if (root == "/a" && holdA) return std::nullopt;
          return ReplyOf(TreeLine(root, {"b1"}));
        }
        if (r.op == "ancestors") return ReplyOf({{"ancestors", Json::array()}});
        if (root == "/a") {
          return Probes(r, {{"24h", {{"at", "2026-02-28T12:00:00Z"}}}});
        }
        return Probes(r, {});
      });
  TaskHandle first = model->run(model->load("/a"));
  // Waiting for a held tree reply puts /a past its stops and inside fetchTrees before /b takes the
  // next token. /a is thus overtaken at the check after its trees, with two stops already found
  // but not installed.
  ASSERT_TRUE(testing::SpinUntil([&] { return engine->heldCount() > 0; }));
  TaskHandle second = model->run(model->load("/b"));
  ASSERT_TRUE(testing::SpinUntil([&] { return second.done(); }));
  holdA = false;
  engine->release([](const Request& r) {
    return std::optional(ReplyOf(TreeLine(r.args.value("root", ""), {"a1"})));
  });
  ASSERT_TRUE(testing::SpinUntil([&] { return first.done(); }));
  EXPECT_EQ(model->root(), "/b");
  ASSERT_TRUE(model->tree());
  EXPECT_EQ((*model->tree())[model->tree()->root].name, "/b");
  // /a would have left two stops and two frames, so one of each shows that nothing of it was mixed
  // in.
  EXPECT_EQ(model->stops(), std::vector<Stop>{Stop::now()});
  EXPECT_EQ(model->tree()->frames(), 1);
}

TEST_F(LoadingTest, TheTreesOfAllStopsAreAskedAtOnce) {
  // Both trees are asked before either is answered; the load then takes
  // them in the order of its stops, and the first failure in that order
  // is its answer.
  for (const bool pastFails : {false, true}) {
    // Built anew for each pass, so the second starts without the tree shown by the first.
    auto model =
        Model([&](const Request& r) -> std::optional<kit::Engine::Reply> {
          if (r.op == "tree" && r.args.value("rings", -1) == 5) {
            return std::nullopt;
          }
          if (r.op == "ancestors") {
            return ReplyOf({{"ancestors", Json::array()}});
          }
          return Probes(r, {{"24h", {{"at", "2026-02-28T12:00:00Z"}}}});
        });
    TaskHandle load = model->run(model->load("/a"));
    // One held request is for 24h and one for Now. Were they asked one after the other, the count
    // would stop at 1 and this wait would fail.
    ASSERT_TRUE(testing::SpinUntil([&] { return engine->heldCount() == 2; }));
    engine->release([&](const Request& r) {
      // Only the past stop sends a base, so this fails the first stop and answers Now.
      if (pastFails && r.args.contains("base")) {
        return std::optional(Refused("past index gone"));
      }
      return std::optional(ReplyOf(TreeLine("/a", {"a1"})));
    });
    ASSERT_TRUE(testing::SpinUntil([&] { return load.done(); }));
    if (pastFails) {
      // A good reply for Now does not rescue the load: one refused stop refuses the whole fetch.
      // The load then asks for "status", which Probes refuses too, and ends with no index.
      EXPECT_FALSE(model->tree());
      EXPECT_TRUE(model->noIndex());
    } else {
      ASSERT_TRUE(model->tree());
      EXPECT_EQ(model->tree()->frames(), 2);
    }
  }
}

TEST_F(LoadingTest, AnEngineThatExitsIsReportedByItsError) {
  auto model = Model([](const Request& r) -> std::optional<kit::Engine::Reply> {
    // Covers the probes as well, so Now is the one stop left. An exited engine is not a bad
    // response, so the load goes on to ask for "status" and takes its message from that error.
    if (r.op == "tree" || r.op == "status") {
      return std::unexpected(kit::EngineError::exited("status 9"));
    }
    return Probes(r, {});
  });
  ASSERT_TRUE(RunToEnd(scope, model->load("/r")));
  EXPECT_TRUE(model->noIndex());
  EXPECT_EQ(model->message(), "engine exited: status 9");
}

TEST_F(LoadingTest, ANoIndexReplyOfTheSameRootSaysNothing) {
  auto model = Model([](const Request& r) -> std::optional<kit::Engine::Reply> {
    if (r.op == "tree") return Refused("no index");
    if (r.op == "status") {
      // The newest index names the very root being loaded. The load must not fall back to it, even
      // if /r is not on disk, or it would announce that it shows /r instead of /r.
      return ReplyOf(
          {{"indexes",
            {{{"root", "/r"}, {"path", "/i"}, {"created", kLoadingNow}}}}});
    }
    return Probes(r, {});
  });
  ASSERT_TRUE(RunToEnd(scope, model->load("/r")));
  EXPECT_TRUE(model->noIndex());
  EXPECT_FALSE(model->tree());
  EXPECT_FALSE(model->message());
  EXPECT_EQ(model->root(), "/r");
}

TEST_F(LoadingTest, MeasureScannedAsksOnlyForFoldersANewerIndexMayCover) {
  // Children of /r: excluded (never asked), known to have no newer index
  // (never asked), covered by the same index (no fetch), and one whose
  // path is not UTF-8 that a newer index covers.
  auto model = Model([](const Request& r) -> std::optional<kit::Engine::Reply> {
    const std::string h = r.args.value("h", "");
    if (r.op == "reveal") {
      return ReplyOf({{"path", h == "1:4" ? Json{{"b64", "L3Ivb2Rk/w=="}}
                                          : Json("/r/same")}});
    }
    if (r.op == "resolve") {
      // A path sent as an object is the one that is not UTF-8 and leads to index 2. The plain path
      // gets 1:9, whose index part equals that of 1:3, so there is nothing newer to fetch.
      return ReplyOf({{"h", r.args["path"].is_object() ? "2:0" : "1:9"}});
    }
    if (r.op == "tree") {
      Json line = TreeLine("/r/odd\xEF\xBF\xBD", {"x"});
      line["node"]["h"] = "2:0";
      line["node"]["alloc"] = 50;
      return ReplyOf(line);
    }
    if (r.op == "status") {
      return ReplyOf({{"indexes",
                       {{{"root", {{"b64", "L3Ivb2Rk/w=="}}},
                         {"path", "/i"},
                         {"created", "2026-03-01T11:00:00.5Z"}}}}});
    }
    return Refused("unexpected");
  });
  Json line = TreeLine("/r", {"excluded", "known", "same", "odd"});
  const std::vector<std::string> flags = {"excluded", "incomplete",
                                          "incomplete", "incomplete"};
  // Flags are matched to children by position, and the sizes are zeroed so that whatever is
  // measured later shows up in the root's total.
  for (std::size_t i = 0; i < flags.size(); ++i) {
    line["node"]["children"][i]["flags"] = {flags[i]};
    line["node"]["children"][i]["alloc"] = 0;
  }
  kit::TreeNode reply = *ReplyOf(line)->node;
  const kit::VTree tree = kit::VTree::serve(std::span(&reply, 1));
  model->noNewerIndex.insert("1:2");
  const auto measured = Await(scope, model->measureScanned(tree, std::nullopt));
  ASSERT_TRUE(measured);
  // The first pair is for 1:3, which stops at the resolve; the rest is for 1:4. "status" comes
  // last because index times are asked for once a newer tree has arrived, and not at all without
  // one.
  ASSERT_EQ(engine->ops(),
            (std::vector<std::string>{"reveal", "resolve", "reveal", "resolve",
                                      "tree", "status"}));
  EXPECT_EQ(engine->requests[0].args, (Json{{"h", "1:3"}}));
  EXPECT_EQ(engine->requests[3].args,
            (Json{{"path", {{"b64", "L3Ivb2Rk/w=="}}}}))
      << "the path's bytes go back unchanged";
  // Remembered so that a later pass skips this folder without asking again.
  EXPECT_TRUE(model->noNewerIndex.contains("1:3"));
  const kit::VNode* fresh = measured->node("h:2:0");
  ASSERT_NE(fresh, nullptr);
  // The time is found by comparing the index root's bytes with the revealed path. It has a
  // fraction of a second, which index times may carry although stop times may not.
  EXPECT_TRUE(fresh->facts->measuredAt) << "the index of exactly that folder";
  // The root had 100 and the folder 0; measuring it at 50 adds the difference to the root as well.
  EXPECT_EQ((*measured)[measured->root].a.back(), 150);
}

TEST_F(LoadingTest, LoadAboveListsTheFoldersAboveTheRoot) {
  auto model = Model([](const Request&) -> std::optional<kit::Engine::Reply> {
    return ReplyOf({{"ancestors",
                     {{{"h", "1:0"}, {"name", "/"}},
                      {{"h", "1:5"}, {"name", "home"}},
                      {{"h", "1:0"}, {"name", "r"}}}}});
  });
  kit::TreeNode reply = *ReplyOf(TreeLine("/home/r"))->node;
  // loadAbove starts from the handle of the tree on screen; without a tree it would clear the
  // crumbs and send nothing.
  model->show(kit::VTree::serve(std::span(&reply, 1)), "h:1:0");
  ASSERT_TRUE(RunToEnd(scope, model->loadAbove()));
  // Three entries come back and the last, the root itself, is dropped by its place in the chain,
  // not by its handle.
  ASSERT_EQ(model->above().size(), 2u);
  EXPECT_EQ(model->above()[1].label, "home");
  EXPECT_EQ(engine->requests.at(0).args, (Json{{"h", "1:0"}}));
}

TEST_F(LoadingTest, ADiskTreeWithoutRootsIsNotShown) {
  auto model = Model([](const Request& r) -> std::optional<kit::Engine::Reply> {
    if (r.op == "disk") {
      return ReplyOf(
          {{"node",
            {{"kind", "volume"},
             {"name", "disk"},
             {"alloc", 100},
             {"children",
              {{{"kind", "free"}, {"name", "free"}, {"alloc", 90}}}}}}});
    }
    return Probes(r, {});
  });
  // Two stops are set beforehand because the load itself finds just Now: a count of 2 at the end
  // shows that it did not install its own.
  model->setStops({{"1h", "1 h ago", std::nullopt}, Stop::now()});
  model->setT(1);
  const auto shown = Await(scope, model->loadDisk());
  ASSERT_TRUE(shown);
  // The only child is free space, neither a scanned root nor a joiner. False tells the caller that
  // the disk view was not shown; an overtaken load answers true instead.
  EXPECT_FALSE(*shown);
  EXPECT_FALSE(model->diskView());
  EXPECT_FALSE(model->tree());
  EXPECT_EQ(model->stops().size(), 2u);
}

TEST_F(LoadingTest, WithoutAnEngineNothingLoads) {
  App();
  // Built by hand because Model() always supplies an engine.
  AppModel model(nullptr, "/", Quiet());
  model.setDiskView(true);
  const auto disk = Await(scope, model.loadDisk());
  ASSERT_TRUE(disk);
  EXPECT_FALSE(*disk);
  ASSERT_TRUE(RunToEnd(scope, model.load("/r")));
  // load() leaves the disk view before it looks for an engine, so this changes although the root
  // does not.
  EXPECT_FALSE(model.diskView());
  EXPECT_EQ(model.root(), "/");
  const auto tree = Await(scope, model.fetch({{"h", "1:0"}}, std::nullopt));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->error(), kit::EngineError::badResponse());
}

}  // namespace
}  // namespace brevane::model
