// Navigation, explain and refocus over the engine built in this tree, on a
// scanned tree of the test's own:
//
//   root ─┬─ c1/c2/c3/c4/c5/c6 ─┬─ c7/f
//         │                     ├─ "line\nfeed"/g
//         │                     └─ "odd\xFF"/g    (not UTF-8)
//         ├─ shared/big         (hard-linked from l1 … l7)
//         └─ l1 … l7/big
//
// Deeper than one reply's five rings, so zooming has something to graft.
// The engine names at most five sharing places itself; the model's own cap
// is tested against a scripted engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/client/engine_test_env.h"
#include "app/model/app_model.h"
#include "app/model/testing/test_support.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using kit::engine_env::EnvWith;
using kit::engine_env::RunEngine;
using testing::App;
using testing::Await;
using testing::RunToEnd;
using testing::SpinUntil;

constexpr char kChain[] = "c1/c2/c3/c4/c5/c6";

class NavigationEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/brevane-navigation-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    base_ = new fs::path(dir);
    root_ = new fs::path(*base_ / "root");
    const fs::path deep = *root_ / kChain;
    for (const char* sub : {"c7", "line\nfeed", "odd\xFF"}) {
      fs::create_directories(deep / sub);
      std::ofstream(deep / sub / "g") << std::string(1 << 16, 'x');
    }
    fs::create_directories(*root_ / "shared");
    std::ofstream(*root_ / "shared" / "big") << std::string(1 << 20, 'y');
    for (int i = 1; i <= 7; ++i) {
      const fs::path place = *root_ / ("l" + std::to_string(i));
      fs::create_directories(place);
      fs::create_hard_link(*root_ / "shared" / "big", place / "big");
    }
    fs::create_directories(*base_ / "store");
    fs::create_directories(*base_ / "home");
    env_ = new kit::Engine::Environment(
        EnvWith({{"BREVANE_HOME", (*base_ / "store").string()},
                 {"HOME", (*base_ / "home").string()}}));
    RunEngine({"scan", "--json", root_->string()}, *env_);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*base_, ec);
    delete base_;
    delete root_;
    delete env_;
  }

  AppModel& Model() {
    App();
    model_ = std::make_unique<AppModel>(
        std::make_shared<EngineProcess>(
            BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"},
            *env_),
        root_->string(),
        testing::Quiet(std::make_shared<ManualClock>(kit::Time{})));
    return *model_;
  }
  // The model with the scanned root loaded.
  AppModel& Loaded() {
    AppModel& m = Model();
    EXPECT_TRUE(RunToEnd(scope_, m.load(root_->string())));
    EXPECT_TRUE(m.tree()) << m.message().value_or("");
    return m;
  }

  // The id of the first node with these name bytes; "" when none.
  static std::string Named(const AppModel& m, const std::string& raw) {
    if (!m.tree()) return "";
    for (const auto& id : m.tree()->order) {
      if ((*m.tree())[id].rawName == raw) return id;
    }
    return "";
  }
  static std::string FocusName(const AppModel& m) {
    const kit::VNode* node = m.tree() ? m.tree()->node(m.focusID()) : nullptr;
    return node == nullptr ? "" : node->rawName;
  }

  std::unique_ptr<AppModel> model_;
  TaskScope scope_;
  static fs::path* base_;
  static fs::path* root_;
  static kit::Engine::Environment* env_;
};

fs::path* NavigationEngineTest::base_ = nullptr;
fs::path* NavigationEngineTest::root_ = nullptr;
kit::Engine::Environment* NavigationEngineTest::env_ = nullptr;

TEST_F(NavigationEngineTest, ZoomingIntoAFolderGraftsADeeperSubtree) {
  AppModel& m = Loaded();
  const std::string c2 = Named(m, "c2");
  ASSERT_TRUE(c2.starts_with("h:"));
  ASSERT_EQ(Named(m, "c7"), "") << "beyond the first reply's rings";
  const std::string shownRoot = m.tree()->root;
  m.zoom(c2);
  EXPECT_EQ(m.focusID(), c2);
  EXPECT_EQ(m.cursorID(), c2);
  ASSERT_TRUE(SpinUntil([&] { return !Named(m, "c7").empty(); }));
  EXPECT_EQ(m.focusID(), c2);
  EXPECT_EQ(m.tree()->root, shownRoot);
  EXPECT_EQ(m.message(), std::nullopt);

  m.zoomOut();
  EXPECT_EQ(FocusName(m), "c1");
  EXPECT_EQ(m.cursorID(), c2) << "the cursor rests on the folder just left";
}

TEST_F(NavigationEngineTest, ZoomOutAtTheRootFollowsTheCrumbsAbove) {
  AppModel& m = Model();
  m.zoom((*root_ / "c1" / "c2").string(), false);
  ASSERT_TRUE(SpinUntil([&] { return !m.above().empty(); }));
  EXPECT_EQ(FocusName(m), "c2");
  EXPECT_EQ(m.focusID(), m.tree()->root);
  EXPECT_EQ(m.above().back().label, "c1");

  m.zoomOut();
  ASSERT_TRUE(SpinUntil([&] { return FocusName(m) == "c1"; }));
  EXPECT_EQ(m.focusID(), m.tree()->root);
  ASSERT_TRUE(SpinUntil(
      [&] { return !m.above().empty() && m.above().back().label == "root"; }));
  EXPECT_NE(Named(m, "c2"), "") << "the folder left is grafted below";
}

// Quiet failures only log; the loud one shows the engine's text. Replies
// come in order, so once the loud message is there the quiet one is done.
TEST_F(NavigationEngineTest, ZoomToPathQuietAndNot) {
  AppModel& m = Loaded();
  std::vector<std::string> messages;
  QObject::connect(&m, &AppModel::messageChanged, [&] {
    if (m.message()) messages.push_back(*m.message());
  });
  m.zoom((*base_ / "quiet-nowhere").string(), true);
  m.zoom((*base_ / "loud-nowhere").string(), false);
  ASSERT_TRUE(SpinUntil([&] { return !messages.empty(); }));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("loud-nowhere"), std::string::npos) << messages[0];
}

// Names that do not survive display text still reach their own folder:
// the path goes to the engine as bytes.
TEST_F(NavigationEngineTest, PathsOfFoldersNamedByBytes) {
  for (const std::string name : {"line\nfeed", "odd\xFF"}) {
    AppModel& m = Loaded();
    const std::string path = (*root_ / kChain / name).string();
    ASSERT_EQ(Named(m, name), "") << "beyond the first reply's rings";
    m.zoom(path, false);
    ASSERT_TRUE(SpinUntil([&] { return FocusName(m) == name; }))
        << m.message().value_or("");

    // refocus after a reload: the folder is not in the new tree, so the
    // focus goes to its nearest ancestor there and a quiet zoom finds it.
    AppModel& again = Loaded();
    again.refocus(path);
    EXPECT_EQ(FocusName(again), "c5");
    ASSERT_TRUE(SpinUntil([&] { return FocusName(again) == name; }));
    EXPECT_EQ(again.message(), std::nullopt);

    again.explain(again.focusID());
    ASSERT_TRUE(SpinUntil([&] { return again.explainSheet().has_value(); }));
    EXPECT_EQ(again.explainSheet()->path, kit::NodeName(path).display());
    EXPECT_EQ(again.explainSheet()->title, kit::NodeName(name).display());
  }
}

TEST_F(NavigationEngineTest, ExplainTotalsAtMostFiveSharingPlaces) {
  AppModel& m = Loaded();
  const std::string shared = Named(m, "shared");
  ASSERT_FALSE(shared.empty());
  m.explain(shared);
  ASSERT_TRUE(SpinUntil([&] { return m.explainSheet().has_value(); }))
      << m.message().value_or("");
  const ExplainSheet first = *m.explainSheet();
  EXPECT_EQ(first.title, "shared");
  EXPECT_EQ(first.path, (*root_ / "shared").string());
  ASSERT_TRUE(first.facts);
  // Seven places share the file; the engine names five of them, and each
  // named one gets its total.
  ASSERT_GE(first.facts->sharedWith.size(), 5u);
  EXPECT_EQ(first.totals.size(), 5u);
  for (const auto& [place, bytes] : first.totals) {
    EXPECT_GE(bytes, 1u << 20) << place;
  }
  EXPECT_FALSE(first.note);

  // A file is explained through its folder; every sheet is a new one.
  const std::string file = Named(m, "big");
  ASSERT_FALSE(file.empty());
  m.explain(file);
  ASSERT_TRUE(SpinUntil([&] { return m.explainSheet()->id != first.id; }));
  EXPECT_EQ(m.explainSheet()->title,
            (*m.tree())[*(*m.tree())[file].parent].name);
}

TEST_F(NavigationEngineTest, CommitAndRefocusAfterARescan) {
  AppModel& m = Loaded();
  m.zoom(Named(m, "c3"));
  ASSERT_TRUE(SpinUntil([&] { return !Named(m, "c7").empty(); }));

  // The disk changes and is scanned again; the model installs the new tree.
  const fs::path added = *root_ / "c1" / "added";
  fs::create_directories(added);
  std::ofstream(added / "h") << std::string(1 << 16, 'z');
  RunEngine({"scan", "--json", root_->string()}, *env_);
  kit::Json request{{"root", root_->string()}, {"path", ""}};
  std::optional<AppModel::TreeReply> fetched =
      Await(scope_, m.fetch(std::move(request), std::nullopt));
  ASSERT_TRUE(fetched && *fetched);
  const std::vector<Stop> stops = m.stops();
  m.commit(std::move(**fetched), stops);
  EXPECT_EQ(m.focusID(), m.tree()->root);
  EXPECT_EQ(m.t(), static_cast<double>(stops.size()) - 1);
  EXPECT_NE(Named(m, "added"), "");

  m.refocus((*root_ / "c1" / "c2" / "c3").string());
  EXPECT_EQ(FocusName(m), "c3");
  m.refocus(added.string());
  EXPECT_EQ(FocusName(m), "added");
  m.refocus(root_->string());
  EXPECT_EQ(FocusName(m), "added") << "the root's own path changes nothing";
  fs::remove_all(added);
}

}  // namespace
}  // namespace brevane::model
