// Committing a reloaded tree and bringing the focus back by path, over a
// small tree rooted at /t:
//
//   /t ─┬─ a ─┬─ b
//       │     └─ f (a file)
//       ├─ x   (first of two folders named x)
//       └─ x   (second)
#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/testing/chart_fixture.h"
#include "app/tasks/scripted_engine.h"
#include "app/tree/test_trees.h"
#include "cli/names.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using testing::ChartModel;
using testing::ReplyOf;
using testing::ScriptedEngine;

kit::VTree CommitTree(const std::string& root = "/t") {
  kit::testing::Builder b("t");
  kit::VNode& top = b.add("t", std::nullopt, {4e9});
  top.facts.edit().fullPath = root;
  top.facts.edit().rawFullPath = root;
  b.add("a", "t", {2e9});
  b.add("b", "a", {1e9});
  b.add("f", "a", {1e9}, kit::NodeKind::file);
  kit::testing::named(b.add("x1", "t", {1e9}), "x");
  kit::testing::named(b.add("x2", "t", {1e9}), "x");
  return b.finished();
}

TEST(RefocusTest, FindsTheFolderByPathOrItsNearestAncestor) {
  const struct {
    std::optional<std::string> path;
    std::string want;
  } cases[] = {
      {"/t/a/b", "b"},
      {"/t/a/b/c/d", "b"},  // two levels below a folder the tree holds
      {"/t/a/f", "a"},      // a file is not matched: its folder is
      {"/t/x", "x1"},       // the first in order wins a path
      {"/t/gone/deeper", "t"},
      {"/elsewhere", "t"},
      // The walk up ends on paths whose cut does not shorten them.
      {"/", "t"},
      {"//", "t"},
      {"///", "t"},
      {"relative/name", "t"},
      {"", "t"},
      {"/t/a/b/", "a"},  // a trailing "/" is not a component
      // Nothing changes without a path or for the root's own path.
      {std::nullopt, "b"},
      {"/t", "b"},
  };
  for (const auto& c : cases) {
    ChartModel m(CommitTree());
    m->setFocusID("b");
    m->refocus(c.path);
    EXPECT_EQ(m->focusID(), c.want) << c.path.value_or("(none)");
  }
  ChartModel none(std::nullopt);
  none->refocus("/t/a");
  EXPECT_EQ(none->focusID(), "");
}

// A folder the new tree lacks but the disk still has is looked up through
// the engine, quietly, by its bytes: a line feed or a byte that is not
// UTF-8 would name another folder as display text.
TEST(RefocusTest, AFolderStillOnDiskIsLookedUpByItsBytes) {
  char dir[] = "/tmp/brevane-refocus-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string root = dir;
  for (const std::string name : {"line\nfeed", "odd\xFF"}) {
    const std::string missing = root + "/" + name;
    fs::create_directories(missing);
    testing::App();
    auto engine =
        std::make_shared<ScriptedEngine>([](const ScriptedEngine::Request&) {
          return ReplyOf(kit::Json::object());
        });
    AppModel m(
        engine, root,
        HeadlessSurroundings(std::make_shared<ManualClock>(kit::Time{})));
    m.setTree(CommitTree(root));
    m.setFocusID("t");
    m.refocus(missing);
    ASSERT_TRUE(testing::SpinUntil([&] { return !engine->requests.empty(); }));
    EXPECT_EQ(engine->requests[0].op, "resolve");
    EXPECT_EQ(cli::decodeName(engine->requests[0].args["path"]), missing);
    EXPECT_TRUE(engine->requests[0].args["path"].is_object()) << "b64 form";
    EXPECT_EQ(m.message(), std::nullopt);

    // Gone from the disk too: nothing to look up.
    engine->requests.clear();
    fs::remove(missing);
    m.refocus(missing);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(engine->requests.empty());
  }
  fs::remove_all(root);
}

TEST(CommitTest, InstallsTheTreeOnTheLastStopFocusedOnItsRoot) {
  ChartModel m;
  m->setMessage("old");
  m->setNoIndex(true);
  m->setFocusID("a");
  m->setHoverID("b");
  std::vector<Stop> stops(4, Stop{"24h", "1 d ago", std::nullopt});
  stops.push_back(Stop::now());
  m->commit(CommitTree(), stops);
  EXPECT_EQ(m->t(), 4);
  EXPECT_EQ(m->stops(), stops);
  EXPECT_EQ(m->focusID(), "t");
  EXPECT_EQ(m->hoverID(), std::nullopt);
  EXPECT_EQ(m->message(), std::nullopt);
  EXPECT_FALSE(m->noIndex());
  EXPECT_FALSE(m->transition()) << "no animation";
}

}  // namespace
}  // namespace brevane::model
