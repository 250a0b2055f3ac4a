// The scan views over the engine built in this tree, in a store of the
// test's own: scans started from each control reach the engine with the
// arguments the model chose, a real scan's events keep the scan state's
// contract, and Cancel stops a real scan until the empty root returns.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <vector>

#include "app/ui/scan/empty_root.h"
#include "app/ui/scan/scan_capsule.h"
#include "app/ui/scan/scan_level_menu.h"
#include "app/ui/scan/scan_loader.h"
#include "app/ui/scan/scan_now_button.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/scan_views_fixture.h"
#include "store/store.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using testing::EngineScanFixture;

// Folders of the wide tree: enough for a scan of several progress events.
constexpr int kWideFolders = 5000;

class ScanViewsEngineTest : public ::testing::Test {
 protected:
  // One wide tree for the whole program: making it is the slow part.
  static void SetUpTestSuite() {
    char dir[] = "/tmp/brevane-scan-tree-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    wide_ = new fs::path(dir);
    testing::MakeWideTree(*wide_ / "wide", kWideFolders, 3);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*wide_, ec);
    delete wide_;
  }

  // A small tree of the test's own.
  fs::path SmallTree() {
    const fs::path root = fixture_.base / "small";
    testing::MakeWideTree(root, 20, 2);
    return root;
  }
  // Every state the model publishes while a scan runs.
  void Record(model::AppModel& model) {
    QObject::connect(&model, &model::AppModel::scanChanged, &model,
                     [this, &model] { states_.push_back(model.scan()); });
  }

  static fs::path* wide_;
  EngineScanFixture fixture_;
  std::vector<std::optional<model::ScanState>> states_;
};

fs::path* ScanViewsEngineTest::wide_ = nullptr;

TEST_F(ScanViewsEngineTest, ScanNowAndEachMenuItemSendTheirRescan) {
  const fs::path root = SmallTree();
  model::AppModel& model = fixture_.Model(root);
  ASSERT_TRUE(fixture_.RunToEnd(model.start()));
  ASSERT_TRUE(model.noIndex());
  EmptyRoot empty(model, kit::Tokens::dark);
  empty.scanNow().click();
  ASSERT_TRUE(model.scan());
  EXPECT_FALSE(empty.controls().isEnabled());
  ASSERT_TRUE(
      EngineScanFixture::WaitFor([&] { return model.tree().has_value(); }));
  ASSERT_TRUE(
      EngineScanFixture::WaitFor([&] { return !model.scan().has_value(); }));
  EXPECT_TRUE(empty.controls().isEnabled());

  ScanNowButton button(model, true, kit::Tokens::dark);
  QTest::mouseClick(&button.scanNow(), Qt::LeftButton);
  EXPECT_TRUE(button.scanning());
  ASSERT_TRUE(
      EngineScanFixture::WaitFor([&] { return !model.scan().has_value(); }));

  QMenu* menu = button.levels().menu();
  ASSERT_NE(menu, nullptr);
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    action->trigger();
    // One scan of a root at a time: each waits for the one before.
    ASSERT_TRUE(
        EngineScanFixture::WaitFor([&] { return !model.scan().has_value(); }));
  }

  const std::vector<kit::Json> sent = fixture_.link->sent("rescan");
  ASSERT_EQ(sent.size(), 12u);
  EXPECT_EQ(sent[0].value("throttle", ""), "none");
  EXPECT_FALSE(sent[0].contains("incremental")) << "no index yet: full";
  EXPECT_EQ(sent[1].value("throttle", ""), "none");
  EXPECT_EQ(sent[1].value("incremental", false), true)
      << "Scan now with an index and a tree";
  const char* levels[] = {"none", "75", "50", "25", "10"};
  for (int i = 0; i < 10; ++i) {
    const kit::Json& args = sent[static_cast<std::size_t>(2 + i)];
    EXPECT_EQ(args.value("throttle", ""), levels[i % 5]) << i;
    EXPECT_EQ(args.value("incremental", false), i < 5) << i;
  }
  EXPECT_FALSE(model.message()) << model.message().value_or("");
}

// A real scan of the wide tree, asked for as incremental: the engine has
// no event journal here and says it scans in full. Throttled to 75 %: the
// level still travels with every state, while the lowest levels, which by
// design yield to every other process, could take minutes on a busy
// machine.
TEST_F(ScanViewsEngineTest, RealEventsKeepTheScanStateContract) {
  const fs::path root = *wide_ / "wide";
  model::AppModel& model = fixture_.Model(root);
  ASSERT_TRUE(fixture_.RunToEnd(model.start()));
  if (model.noIndex()) {
    model.rescan(std::nullopt, kit::Throttle::none, false);
    ASSERT_TRUE(
        EngineScanFixture::WaitFor([&] { return model.tree().has_value(); }));
    ASSERT_TRUE(
        EngineScanFixture::WaitFor([&] { return !model.scan().has_value(); }));
  }
  ASSERT_TRUE(model.lastIndexDirs);
  Record(model);
  model.rescan(std::nullopt, kit::Throttle::p75, false);
  ASSERT_TRUE(
      EngineScanFixture::WaitFor([&] { return !model.scan().has_value(); }));

  ASSERT_GE(states_.size(), 3u) << "the request, events, the end";
  const model::ScanState& asked = *states_.front();
  EXPECT_EQ(asked.mode, "incremental");
  EXPECT_EQ(asked.throttle, kit::Throttle::p75);
  EXPECT_EQ(asked.eta.estimatedTotal, model.lastIndexDirs);
  EXPECT_EQ(asked.done, 0);
  EXPECT_EQ(fixture_.link->sent("rescan").back().value("incremental", false),
            true);
  EXPECT_FALSE(states_.back()) << "cleared at the end";

  bool sawFull = false, sawSaving = false, hadPath = false;
  double done = 0;
  for (std::size_t i = 1; i + 1 < states_.size(); ++i) {
    ASSERT_TRUE(states_[i]);
    const model::ScanState& s = *states_[i];
    EXPECT_EQ(s.started, asked.started) << "started never changes";
    EXPECT_EQ(s.throttle, kit::Throttle::p75);
    EXPECT_GE(s.done, done) << "folders only grow";
    done = s.done;
    sawFull = sawFull || s.mode == "full";
    sawSaving = sawSaving || s.phase == "writing index";
    // The total survives the switch to full.
    EXPECT_TRUE(s.eta.estimatedTotal);
    if (hadPath) {
      EXPECT_TRUE(s.currentPath) << "a path is never lost";
    }
    hadPath = hadPath || s.currentPath.has_value();
  }
  EXPECT_TRUE(sawFull) << "no journal: the engine falls back to full";
  EXPECT_TRUE(sawSaving) << "the last phase saves the index";
  EXPECT_GE(done, kWideFolders);
  EXPECT_FALSE(model.message()) << model.message().value_or("");
}

// The scan waits on the root's lock, as behind a scan of another process,
// so it is still running when Cancel is pressed, twice.
TEST_F(ScanViewsEngineTest, CancelStopsTheScanAndTheEmptyRootReturns) {
  testing::QtWarningsFail strict;
  const fs::path root = SmallTree();
  model::AppModel& model = fixture_.Model(root);
  ASSERT_TRUE(fixture_.RunToEnd(model.start()));
  ASSERT_TRUE(model.noIndex());
  auto lock =
      store::Store{(fixture_.base / "store" / "index").string()}.LockRoot(
          fs::canonical(root).string(), false);
  ASSERT_TRUE(lock) << lock.error().message();

  EmptyRoot empty(model, kit::Tokens::dark);
  empty.scanNow().click();
  ASSERT_TRUE(model.scan());
  EXPECT_TRUE(model.showsBigLoader());
  ScanLoader loader(model, *model.scan(), false, kit::Tokens::dark);
  testing::SaveRender(testing::Render(loader),
                      "scan-loader-engine-waiting.png");
  ScanNowButton slot(model, true, kit::Tokens::dark);
  ASSERT_TRUE(slot.scanning());

  loader.cancelButton().click();
  slot.capsule().cancelCross().click();
  // Each press sends its own request, from the event loop.
  ASSERT_TRUE(EngineScanFixture::WaitFor(
      [&] { return fixture_.link->sent("cancel_scan").size() == 2; }));
  EXPECT_TRUE(model.scan()) << "the card stays until the engine ends it";
  ASSERT_TRUE(
      EngineScanFixture::WaitFor([&] { return !model.scan().has_value(); }));
  lock->Close();
  EXPECT_FALSE(model.message()) << model.message().value_or("");
  EXPECT_TRUE(model.noIndex());
  EXPECT_FALSE(model.tree());
  EXPECT_FALSE(model.showsBigLoader());
  EXPECT_TRUE(empty.controls().isEnabled()) << "the empty root is back";
  EXPECT_FALSE(slot.scanning());
}

}  // namespace
}  // namespace brevane::ui
