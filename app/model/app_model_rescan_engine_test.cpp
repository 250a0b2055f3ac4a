// Rescans started on the model and carried out by the engine built in
// this tree, over a store of the test's own: a scan followed to its index
// and the reload, a cancel (the scan is held on the root's lock, as a
// scan of another process would hold it), a second rescan of a root that
// is being scanned, and a cloud folder, which the engine never lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/client/engine_test_env.h"
#include "app/model/app_model.h"
#include "app/model/testing/test_support.h"
#include "store/store.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using testing::App;
using testing::RunToEnd;
using testing::SpinUntil;

class RescanEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/brevane-rescan-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    base_ = dir;
    tree_ = base_ / "tree";
    link_ = base_ / "link";
    fs::create_directories(base_ / "store");
    fs::create_directories(base_ / "home" / "Library" / "CloudStorage" /
                           "Drive");
    fs::create_directories(tree_ / "a" / "b");
    std::ofstream(tree_ / "a" / "f") << std::string(1 << 16, 'x');
    // The model is given a symbolic link; the engine wants the real root.
    fs::create_directory_symlink(tree_, link_);
    env_ =
        kit::engine_env::EnvWith({{"BREVANE_HOME", (base_ / "store").string()},
                                  {"HOME", (base_ / "home").string()}});
  }
  void TearDown() override {
    model_.reset();
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  // A model launched with "--root" and the folder (the link to the tree
  // when none is given).
  AppModel& Model(std::optional<fs::path> root = std::nullopt) {
    App();
    const std::string shown = root.value_or(link_).string();
    AppModel::Surroundings s;
    s.clock = std::make_shared<ManualClock>(kit::Time{});
    s.env = [](const char*) { return std::optional<std::string>(); };
    s.defaults =
        std::make_shared<kit::UserDefaults>((base_ / "defaults.json").string());
    s.arguments = {"Brevane", "--root", shown};
    s.release = true;
    model_ = std::make_unique<AppModel>(
        std::make_shared<EngineProcess>(
            BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, env_),
        shown, s);
    return *model_;
  }
  store::RootLock HoldLock() {
    auto lock = store::Store{(base_ / "store" / "index").string()}.LockRoot(
        fs::canonical(tree_).string(), false);
    EXPECT_TRUE(lock) << lock.error().message();
    return std::move(*lock);
  }

  fs::path base_;
  fs::path tree_;
  fs::path link_;
  kit::Engine::Environment env_;
  std::unique_ptr<AppModel> model_;
  TaskScope scope_;
};

TEST_F(RescanEngineTest, ARescanEndsWithItsIndexAndTheReload) {
  AppModel& model = Model();
  ASSERT_TRUE(RunToEnd(scope_, model.start()));
  EXPECT_TRUE(model.noIndex());
  model.rescan(std::nullopt, kit::Throttle::none, false);
  ASSERT_TRUE(model.scan());
  EXPECT_EQ(model.scan()->mode, "full") << "no index yet";
  ASSERT_TRUE(SpinUntil([&] { return !model.scan().has_value(); }));
  EXPECT_FALSE(model.message()) << model.message().value_or("");
  ASSERT_TRUE(SpinUntil([&] { return model.lastScan().has_value(); }));
  ASSERT_TRUE(SpinUntil([&] { return model.tree().has_value(); }));
  EXPECT_FALSE(model.noIndex());
  EXPECT_EQ(model.indexCount, 1);

  // A second scan while one runs is refused, and the first stays shown.
  store::RootLock lock = HoldLock();
  model.rescan(std::nullopt, kit::Throttle::p50, true);
  ASSERT_TRUE(SpinUntil([&] { return model.scan().has_value(); }));
  model.setMessage(std::nullopt);
  model.rescan(std::nullopt, kit::Throttle::p10, true);
  ASSERT_TRUE(SpinUntil([&] { return model.message().has_value(); }));
  EXPECT_NE(model.message()->find("is already being scanned"),
            std::string::npos)
      << *model.message();
  ASSERT_TRUE(model.scan());
  EXPECT_EQ(model.scan()->throttle, kit::Throttle::p50);

  // Cancelled: the scan shows until the engine says it ended, and the
  // index before it stays in force.
  const auto before = model.lastScan();
  model.cancelScan();
  EXPECT_TRUE(model.scan());
  ASSERT_TRUE(SpinUntil([&] { return !model.scan().has_value(); }));
  lock.Close();
  ASSERT_TRUE(RunToEnd(scope_, model.refreshStatus()));
  EXPECT_EQ(model.lastScan(), before);
  EXPECT_EQ(model.indexCount, 1);
}

// With one folder indexed, a folder the user chooses that has none is
// shown as itself, not scanned yet, whether given at launch or chosen
// later; Scan now then scans that folder and the chart shows it.
TEST_F(RescanEngineTest, AChosenFolderWithoutIndexIsScannedAndShown) {
  const fs::path second = base_ / "second";
  const fs::path third = base_ / "third";
  fs::create_directories(second / "inside");
  std::ofstream(second / "inside" / "f") << std::string(1 << 16, 'y');
  fs::create_directories(third);
  kit::engine_env::RunEngine({"scan", "--json", tree_.string()}, env_);

  AppModel& model = Model(second);
  ASSERT_TRUE(RunToEnd(scope_, model.start()));
  EXPECT_EQ(model.root(), second.string());
  EXPECT_TRUE(model.noIndex());
  EXPECT_FALSE(model.rootMissing());
  EXPECT_FALSE(model.tree()) << "the indexed tree is another folder";
  EXPECT_FALSE(model.message()) << model.message().value_or("");

  model.rescan(std::nullopt, kit::Throttle::none, false);
  ASSERT_TRUE(model.scan());
  EXPECT_EQ(model.scan()->root, second.string());
  EXPECT_EQ(model.scan()->mode, "full");
  ASSERT_TRUE(SpinUntil([&] {
    return !model.scan() && !model.scanMove() && model.tree() &&
           model.tree()->node(model.tree()->root) != nullptr;
  }));
  EXPECT_FALSE(model.noIndex());
  EXPECT_EQ(model.root(), second.string());
  const kit::VTree& shown = *model.tree();
  const auto& kids = shown[shown.root].kids;
  EXPECT_TRUE(std::any_of(kids.begin(), kids.end(), [&](const auto& id) {
    return shown[id].kind == kit::NodeKind::dir && shown[id].name == "inside";
  })) << "the chart shows the scanned folder";
  ASSERT_TRUE(RunToEnd(scope_, model.refreshStatus()));
  EXPECT_EQ(model.indexCount, 2);
  EXPECT_TRUE(model.lastScan());

  // Chosen with the folder button: the same, and nothing of the folder
  // shown before stays.
  ASSERT_TRUE(RunToEnd(scope_, model.load(third.string())));
  EXPECT_EQ(model.root(), third.string());
  EXPECT_TRUE(model.noIndex());
  EXPECT_FALSE(model.tree());
  EXPECT_TRUE(model.above().empty());
  EXPECT_FALSE(model.message()) << model.message().value_or("");
  EXPECT_FALSE(model.lastScan()) << "the last scan named is the shown root's";
  EXPECT_FALSE(model.scanHistory());
}

TEST_F(RescanEngineTest, ACloudFolderIsNeverScanned) {
  AppModel& model = Model();
  model.rescan((base_ / "home" / "Library" / "CloudStorage" / "Drive").string(),
               kit::Throttle::none, true);
  ASSERT_TRUE(SpinUntil([&] { return model.message().has_value(); }));
  EXPECT_EQ(*model.message(),
            "That's a cloud folder. Brevane doesn't scan it, so no files "
            "download.");
  EXPECT_FALSE(model.scan());
}

}  // namespace
}  // namespace brevane::model
