// Navigation and explain against a scripted engine that counts requests,
// for what the real engine cannot be made to show: a crumb followed without
// any request, replies that lack the requested focus or bring another
// root, more sharing places than the engine itself names, and a past
// tree's folder explained through its present copy.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/testing/chart_fixture.h"
#include "app/tasks/scripted_engine.h"
#include "app/tree/test_trees.h"
#include "cli/names.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using kit::Json;
using testing::Refused;
using testing::ReplyOf;
using testing::ScriptedEngine;
using Request = ScriptedEngine::Request;

// r (handle 1:0) with folders a (1:1) and plain (no handle), and a file f.
kit::VTree NavigationTree() {
  kit::testing::Builder b("h:1:0");
  kit::VNode& top = b.add("h:1:0", std::nullopt, {3e9});
  top.handle = "1:0";
  top.facts.edit().fullPath = "/r";
  top.facts.edit().rawFullPath = "/r";
  // Ids here are "h:" and the handle, so h:1:1 carries 1:1; plain and f are left without one.
  kit::testing::named(b.add("h:1:1", "h:1:0", {1e9}), "a").handle = "1:1";
  kit::testing::named(b.add("plain", "h:1:0", {1e9}), "plain");
  b.add("f", "h:1:0", {1e9}, kit::NodeKind::file);
  return b.finished();
}

// A tree reply of folder h named name, with one child folder.
Json NavigationReply(const std::string& h, const std::string& name) {
  return {
      {"node",
       {{"h", h},
        {"kind", "dir"},
        {"name", name},
        {"alloc", 100},
        {"children",
         {{{"h", h + "9"}, {"kind", "dir"}, {"name", "x"}, {"alloc", 100}}}}}}};
}

// Each call of Model replaces both the engine and the model, so one test can run many cases, but a
// reference from an earlier call dangles after the next one. Members are destroyed in reverse
// order, which ends scope before the model its tasks work on.
class NavigationTest : public ::testing::Test {
 protected:
  AppModel& Model(ScriptedEngine::Script script) {
    testing::App();
    engine = std::make_shared<ScriptedEngine>(std::move(script));
    model = std::make_unique<AppModel>(
        engine, "/r",
        HeadlessSurroundings(std::make_shared<ManualClock>(kit::Time{})));
    // The tree goes in before the focus, which names one of its nodes. Starting at the root also
    // adds no reveal to the requests, since rememberFocusPath returns early there.
    model->setTree(NavigationTree());
    model->setFocusID("h:1:0");
    return *model;
  }
  // Turns the event loop a fixed number of times, because the cases that use it expect no answer
  // they could wait for.
  void Settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  std::shared_ptr<ScriptedEngine> engine;
  std::unique_ptr<AppModel> model;
  TaskScope scope;
};

// Each case starts with the focus at h:1:0, so one that wants h:1:0 expects the focus not to move.
TEST_F(NavigationTest, MovesWithoutAskingTheEngine) {
  const struct {
    const char* what;
    std::function<void(AppModel&)> act;
    std::string wantFocus;
  } cases[] = {
      {"a crumb of the tree",
       [](AppModel& m) {
         m.go(kit::Breadcrumb{"1:1", "a", "h:1:1", std::nullopt});
       },
       "h:1:1"},
      {"a crumb whose handle is in the tree",
       [](AppModel& m) {
         m.go(kit::Breadcrumb{"1:1", "a"});
       },
       "h:1:1"},
      {"a folder without a handle on the present tree",
       [](AppModel& m) { m.zoom(std::string("plain")); }, "plain"},
      {"a file", [](AppModel& m) { m.zoom(std::string("f")); }, "h:1:0"},
      {"the focus", [](AppModel& m) { m.zoom(std::string("h:1:0")); }, "h:1:0"},
      {"an unknown id", [](AppModel& m) { m.zoom(std::string("nowhere")); },
       "h:1:0"},
      {"out of the root with no crumbs above", [](AppModel& m) { m.zoomOut(); },
       "h:1:0"},
  };
  for (const auto& c : cases) {
    AppModel& m = Model([](const Request&) { return ReplyOf(Json::object()); });
    c.act(m);
    Settle();
    EXPECT_EQ(m.focusID(), c.wantFocus) << c.what;
    // A new focus remembers its path ("reveal"); nothing is fetched.
    std::vector<std::string> ops = engine->ops();
    // The reveal comes from pathOf, which asks for the folder's own handle, 1:1, or for plain,
    // which has none, for its parent's, 1:0. Any other op left in the list fails the case.
    std::erase(ops, "reveal");
    EXPECT_TRUE(ops.empty()) << c.what;
  }
}

// The tree already holds 1:1, so that reply is expected to bring no request for crumbs; 2:0 is not
// in it and needs its ancestors. The focus h:1:77 is in neither the tree nor the reply, so the old
// focus has to stay.
TEST_F(NavigationTest, RefineFocusesTheReplyAndLoadsCrumbsForANewRoot) {
  const struct {
    const char* what;
    Json reply;
    std::string focus;
    std::string wantFocus;
    bool wantAncestors;
  } cases[] = {
      {"same root", NavigationReply("1:1", "a"), "h:1:1", "h:1:1", false},
      {"focus missing from the reply", NavigationReply("1:1", "a"), "h:1:77",
       "h:1:0", false},
      {"another root", NavigationReply("2:0", "other"), "h:2:0", "h:2:0", true},
  };
  for (const auto& c : cases) {
    AppModel& m = Model([&](const Request& r) {
      return r.op == "ancestors" ? ReplyOf({{"ancestors", Json::array()}})
                                 : ReplyOf(c.reply);
    });
    ASSERT_TRUE(testing::RunToEnd(
        scope, m.refine(Json{{"h", c.reply["node"]["h"]}}, c.focus, false)));
    EXPECT_EQ(m.focusID(), c.wantFocus) << c.what;
    const std::vector<std::string> ops = engine->ops();
    EXPECT_EQ(std::ranges::count(ops, "ancestors") > 0, c.wantAncestors)
        << c.what;
  }
}

TEST_F(NavigationTest, RefineFailuresShowOrLog) {
  for (const bool quiet : {false, true}) {
    // Both rounds get the same refusal; quiet alone decides whether its text is expected as the
    // message, and the focus must stay either way.
    AppModel& m = Model([](const Request&) { return Refused("bad handle"); });
    ASSERT_TRUE(
        testing::RunToEnd(scope, m.refine(Json{{"h", "9:9"}}, "h:9:9", quiet)));
    EXPECT_EQ(m.message(),
              quiet ? std::nullopt : std::optional<std::string>("bad handle"));
    EXPECT_EQ(m.focusID(), "h:1:0");
  }
}

TEST_F(NavigationTest, ExplainTotalsTheFirstFiveSharingPlaces) {
  Json places = Json::array();
  // Eight places are more than the five expected to be looked up, so /p6 to /p8 must not be
  // resolved.
  for (int i = 1; i <= 8; ++i) {
    places.push_back({{"path", "/p" + std::to_string(i)}, {"bytes", 5}});
  }
  AppModel& m = Model([&](const Request& r) -> kit::Engine::Reply {
    if (r.op == "explain") {
      return ReplyOf({{"path", "/r/a"},
                      {"verdict", "kept"},
                      {"naive", 9},
                      {"exclusive", 4},
                      {"shared_with", places}});
    }
    const std::string path = r.args.value("path", "");
    if (r.op == "resolve") {
      // The second place has no index, the third fails.
      if (path == "/p2") return ReplyOf(Json::object());
      if (path == "/p3") return Refused("no such place");
      return ReplyOf({{"h", "7:" + path}});
    }
    // alloc is 1 and naive 42, so the totals below match only if they are taken from naive.
    return ReplyOf(
        {{"node",
          {{"kind", "dir"}, {"name", "p"}, {"alloc", 1}, {"naive", 42}}}});
  });
  m.explain("f");  // a file: its folder
  // explain hands back no task to run to its end, so the test spins until the sheet shows. The
  // totals are read right after that, so the sheet must not appear before the last place has
  // answered.
  ASSERT_TRUE(testing::SpinUntil([&] { return m.explainSheet().has_value(); }));
  const ExplainSheet& sheet = *m.explainSheet();
  EXPECT_EQ(engine->requests[0].args, (Json{{"h", "1:0"}}));
  EXPECT_EQ(sheet.title, "h:1:0");
  EXPECT_EQ(sheet.path, "/r/a");
  EXPECT_EQ(sheet.verdict, "kept");
  const std::map<std::string, std::uint64_t> want{
      {"/p1", 42}, {"/p4", 42}, {"/p5", 42}};
  // /p2 resolves without a handle and /p3 is refused; neither may stop the places after it or be
  // listed with a zero.
  EXPECT_EQ(sheet.totals, want);
  EXPECT_EQ(std::ranges::count(engine->ops(), "resolve"), 5);
  EXPECT_FALSE(sheet.note);
}

TEST_F(NavigationTest, ExplainOfAPastFolderGoesThroughItsPresentCopy) {
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char dir[] = "/tmp/brevane-explain-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string root = dir;
  fs::create_directories(root + "/plain");
  const auto pastModel = [&](ScriptedEngine::Script script) -> AppModel& {
    AppModel& m = Model(std::move(script));
    kit::VTree tree = NavigationTree();
    // The root is copied out, given the temporary folder as its path and put back under the same
    // id, so that the path of plain is one that exists on this disk.
    kit::VNode top = tree["h:1:0"];
    top.facts.edit().fullPath = root;
    top.facts.edit().rawFullPath = root;
    tree.nodes.insert(std::move(top));
    m.setTree(std::move(tree));
    // Unless this is set, notOnDiskNow returns nothing without looking at the disk.
    m.pastDrawn = true;
    return m;
  };

  AppModel& m = pastModel([&](const Request& r) {
    if (r.op == "resolve") return ReplyOf({{"h", "3:4"}});
    return ReplyOf({{"verdict", "now"}, {"naive", 1}, {"exclusive", 1}});
  });
  m.explain("plain");
  ASSERT_TRUE(testing::SpinUntil([&] { return m.explainSheet().has_value(); }));
  EXPECT_EQ(engine->requests[0].op, "resolve");
  EXPECT_EQ(cli::decodeName(engine->requests[0].args["path"]), root + "/plain");
  EXPECT_EQ(engine->requests[1].args, (Json{{"h", "3:4"}}));
  EXPECT_EQ(m.explainSheet()->path, "plain") << "no path in the reply";
  EXPECT_EQ(m.explainSheet()->note,
            "This is about the folder on the disk now, not as it was then.");

  // Gone from the disk: the note alone, no request.
  fs::remove_all(root);
  // This replaces the fixture's engine and model: m no longer refers to a live object, and
  // engine->requests holds only what the second explain sends.
  AppModel& gone = pastModel([](const Request&) { return ReplyOf({}); });
  gone.explain("plain");
  Settle();
  EXPECT_TRUE(engine->requests.empty());
  EXPECT_EQ(gone.message(), "plain is not on disk now");
  EXPECT_FALSE(gone.explainSheet());
}

}  // namespace
}  // namespace brevane::model
