// The move after a rescan with the engine built in this tree: a real
// folder scanned, changed (a large folder deleted, another grown; the
// files made at once with fallocate) and rescanned through the model,
// whose manual clock then plays the move to its hand-over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/client/engine_test_env.h"
#include "app/model/app_model.h"
#include "app/model/testing/test_support.h"
#include "app/tasks/scripted_engine.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::App;
using testing::RunToEnd;
using testing::SpinUntil;

// A file of this many bytes, its blocks allocated at once.
void Allocated(const fs::path& path, off_t bytes) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::posix_fallocate(fd, 0, bytes), 0) << path;
  ::close(fd);
}

class ScanMoveEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/brevane-scan-move-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    base_ = dir;
    tree_ = base_ / "tree";
    for (const char* sub : {"big", "grow", "keep/inner"}) {
      fs::create_directories(tree_ / sub);
    }
    Allocated(tree_ / "big" / "one", 300'000'000);
    Allocated(tree_ / "big" / "two", 300'000'000);
    Allocated(tree_ / "grow" / "seed", 1'000'000);
    Allocated(tree_ / "keep" / "inner" / "k", 20'000'000);
    fs::create_directories(base_ / "store");
    env_ =
        kit::engine_env::EnvWith({{"BREVANE_HOME", (base_ / "store").string()},
                                  {"HOME", (base_ / "home").string()}});
  }
  void TearDown() override {
    model_.reset();
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  AppModel& Model() {
    App();
    AppModel::Surroundings s;
    s.clock = clock_;
    s.env = [](const char*) { return std::optional<std::string>(); };
    s.defaults =
        std::make_shared<kit::UserDefaults>((base_ / "defaults.json").string());
    s.arguments = {"Brevane", "--root"};
    s.release = true;
    model_ = std::make_unique<AppModel>(
        std::make_shared<EngineProcess>(
            BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, env_),
        tree_.string(), s);
    return *model_;
  }
  // The id of the folder at this path (bytes) in the shown tree.
  std::string IdOf(const fs::path& path) {
    const kit::VTree& tree = *model_->tree();
    for (const auto& id : tree.order) {
      if (tree[id].kind == kit::NodeKind::dir &&
          tree.pathBytes(id) == path.string()) {
        return id;
      }
    }
    return "";
  }
  // Rescans the shown root through the engine and waits for the reload
  // to start its move, or to finish without one.
  void Rescan(AppModel& model) {
    const int reloadsBefore = reloads_;
    model.rescan(std::nullopt, kit::Throttle::none, true);
    ASSERT_TRUE(SpinUntil([&] { return reloads_ > reloadsBefore; }));
  }
  // Moves the manual clock on in the move's ticks.
  void Play(double seconds) {
    for (double s = 0; s < seconds; s += 0.016) {
      clock_->advance(16ms);
      for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
  }
  // Counts the reloads that ended (the status refreshed after them).
  void CountReloads(AppModel& model) {
    QObject::connect(&model, &AppModel::lastScanChanged,
                     [this] { ++reloads_; });
  }

  fs::path base_;
  fs::path tree_;
  kit::Engine::Environment env_;
  std::shared_ptr<ManualClock> clock_ =
      std::make_shared<ManualClock>(kit::Time{});
  std::unique_ptr<AppModel> model_;
  TaskScope scope_;
  int reloads_ = 0;
};

TEST_F(ScanMoveEngineTest, ARescanPlaysTheChangeAndHandsOver) {
  kit::engine_env::RunEngine({"scan", "--json", tree_.string()}, env_);
  AppModel& model = Model();
  ASSERT_TRUE(RunToEnd(scope_, model.start()));
  ASSERT_TRUE(model.tree()) << model.message().value_or("");
  CountReloads(model);
  const std::string inner = IdOf(tree_ / "keep" / "inner");
  ASSERT_FALSE(inner.empty());
  model.setFocusID(inner);

  // Nothing changed: no move, the focus stays, the chip goes.
  model.setScanChip(kit::ScanTransition::Chip{"earlier", true});
  int moves = 0;
  QObject::connect(&model, &AppModel::scanMoveChanged, [&] { ++moves; });
  Rescan(model);
  EXPECT_EQ(moves, 0);
  EXPECT_FALSE(model.scanChip());
  EXPECT_EQ(model.tree()->pathBytes(model.focusID()),
            (tree_ / "keep" / "inner").string());
  EXPECT_EQ(model.t(), static_cast<double>(model.stops().size()) - 1);

  // A large folder deleted, another grown: the move plays from the scan
  // before, with the deleted folder as a ghost, and names the net change.
  fs::remove_all(tree_ / "big");
  Allocated(tree_ / "grow" / "more", 150'000'000);
  Rescan(model);
  ASSERT_TRUE(model.scanMove());
  EXPECT_EQ(model.stops().front().label, "Last scan");
  EXPECT_EQ(model.t(), 0);
  ASSERT_TRUE(model.scanChip());
  EXPECT_TRUE(model.scanChip()->freed);
  EXPECT_EQ(model.scanChip()->text.rfind("Freed ", 0), 0u)
      << model.scanChip()->text;
  const kit::VTree& combined = *model.tree();
  bool ghost = false;
  for (const auto& id : combined.order) {
    ghost = ghost || (id.starts_with("gone:") && combined[id].name == "big");
  }
  EXPECT_TRUE(ghost) << "the deleted folder shrinks away";
  ASSERT_TRUE(model.scanMove()->keepFocus);
  EXPECT_EQ(*model.scanMove()->keepFocus, (tree_ / "keep" / "inner").string());

  Play(1.0);
  ASSERT_TRUE(model.scanMove());
  EXPECT_GT(model.t(), 0.9);
  Play(1.1);
  ASSERT_FALSE(model.scanMove());
  ASSERT_TRUE(model.tree());
  EXPECT_TRUE(IdOf(tree_ / "big").empty());
  EXPECT_EQ(model.tree()->pathBytes(model.focusID()),
            (tree_ / "keep" / "inner").string())
      << "the focus is back";
  EXPECT_EQ(model.stops().back().label, "Now");
  EXPECT_EQ(model.t(), static_cast<double>(model.stops().size()) - 1);
  EXPECT_TRUE(model.scanChip()) << "the chip outlives the move";
}

TEST_F(ScanMoveEngineTest, TheChipAndASecondIndexDuringAMove) {
  kit::engine_env::RunEngine({"scan", "--json", tree_.string()}, env_);
  AppModel& model = Model();
  ASSERT_TRUE(RunToEnd(scope_, model.start()));
  ASSERT_TRUE(model.tree());
  CountReloads(model);

  // big shrinks (one of its files deleted): it stays, and the chip
  // zooms to it.
  fs::remove(tree_ / "big" / "one");
  Rescan(model);
  ASSERT_TRUE(model.scanMove());
  ASSERT_TRUE(model.scanChipTarget);
  const std::string target = *model.scanChipTarget;
  EXPECT_EQ(model.tree()->pathBytes(target), (tree_ / "big").string());

  // Pressed during the move: the move ends at once, then the zoom.
  model.zoomToScanChip();
  EXPECT_FALSE(model.scanMove());
  EXPECT_EQ(model.tree()->pathBytes(model.focusID()), (tree_ / "big").string());
  EXPECT_EQ(model.t(), static_cast<double>(model.stops().size()) - 1);

  // Pressed after it: the zoom alone; a target the tree no longer holds
  // does nothing.
  model.setFocusID(model.tree()->root);
  model.zoomToScanChip();
  EXPECT_EQ(model.tree()->pathBytes(model.focusID()), (tree_ / "big").string());
  model.scanChipTarget = "h:no-such-node";
  model.setFocusID(model.tree()->root);
  model.zoomToScanChip();
  EXPECT_EQ(model.focusID(), model.tree()->root);

  // A second index while a move plays finishes that move first; the new
  // reload then plays its own.
  fs::remove(tree_ / "big" / "two");
  Rescan(model);
  ASSERT_TRUE(model.scanMove());
  const int number = model.scanMove()->number;
  Allocated(tree_ / "grow" / "more", 200'000'000);
  Rescan(model);
  ASSERT_TRUE(model.scanMove());
  EXPECT_GT(model.scanMove()->number, number);
  EXPECT_FALSE(model.scanChip()->freed) << "grown since the last scan";
  Play(2.1);
  EXPECT_FALSE(model.scanMove());
  EXPECT_FALSE(IdOf(tree_ / "grow").empty());
}

}  // namespace
}  // namespace brevane::model
