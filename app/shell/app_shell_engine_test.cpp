// The app's shell over the engine built in this tree, with a store, home
// and settings of the test's own (set in this process's environment, which
// the engine child and a second launch inherit): every Scan Now (File menu,
// Ctrl+R, the tray's menu) goes through the model and refreshes the chart,
// the tray shows the model's status, and a second launch asked for a folder
// makes the running app show it.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "app/client/engine_test_env.h"
#include "app/entry/test_support.h"
#include "app/shell/app_shell.h"
#include "app/shell/single_instance.h"
#include "files/temp_dir_for_test.h"
#include "proc/scoped_env.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using files::testing::TempDir;

// Every wait is for an event; the limit only ends a hang.
constexpr int kLimitMs = 60'000;

// The Data volume the engine reports: 1 TB, 300 GB of it available.
constexpr char kVolume[] = "1000000000000,400000000000,300000000000";

void Folder(const fs::path& dir) {
  fs::create_directories(dir);
  std::ofstream(dir / "data") << std::string(1 << 20, 'x');
}

class AppShellEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::path(tmp_.path()) / "home";
    second_ = fs::path(tmp_.path()) / "second";
    Folder(home_ / "kept");
    Folder(second_ / "inside");
    const std::string base = tmp_.path();
    for (auto [name, value] :
         std::initializer_list<std::pair<const char*, std::string>>{
             {"HOME", home_.string()},
             {"BREVANE_HOME", base + "/store"},
             {"XDG_CONFIG_HOME", base + "/config"},
             {"XDG_DATA_HOME", base + "/data"},
             {"XDG_RUNTIME_DIR", base},
             {"BREVANE_TEST_SCOPE", base},
             {"BREVANE_FAKE_DATA_VOLUME", kVolume}}) {
      env_.push_back(std::make_unique<proc::ScopedEnv>(name, value.c_str()));
    }
    fs::create_directories(base + "/store");
  }

  // A development bundle without an engine of its own: the model finds
  // the engine of this build tree.
  Bundle DevBundle() {
    const fs::path root = fs::path(tmp_.path()) / "Brevane.app";
    fs::create_directories(root / "Contents/MacOS");
    files::testing::WriteText((root / "Contents/Info.plist").string(),
                              "<plist version=\"1.0\"><dict></dict></plist>");
    return Bundle::of((root / "Contents/MacOS/Brevane").string());
  }

  // The names of the shown tree's top folders (not the files of the top
  // folder itself).
  static std::set<std::string> TopNames(const model::AppModel& model) {
    std::set<std::string> names;
    const std::optional<kit::VTree>& tree = model.tree();
    if (!tree) return names;
    const kit::VNode* top = tree->node(tree->root);
    if (top == nullptr) return names;
    for (const auto& id : top->kids) {
      if ((*tree)[id].kind == kit::NodeKind::dir)
        names.insert((*tree)[id].name);
    }
    return names;
  }

  // Waits until no scan runs or plays and the top folders are these.
  static bool ShowsAfterScan(const model::AppModel& model,
                             const std::set<std::string>& expected) {
    const bool shown = QTest::qWaitFor(
        [&] {
          return !model.scan() && !model.scanMove() &&
                 TopNames(model) == expected;
        },
        kLimitMs);
    if (!shown) {
      std::string seen;
      for (const std::string& n : TopNames(model)) seen += n + " ";
      ADD_FAILURE() << "shown: " << seen
                    << "message: " << model.message().value_or("");
    }
    return shown;
  }

  TempDir tmp_;
  fs::path home_;
  fs::path second_;
  std::vector<std::unique_ptr<proc::ScopedEnv>> env_;
};

// Each Scan Now scans the shown folder through the model and the chart
// then shows what is on disk; the tray's tooltip is the model's status,
// and follows it as it changes.
TEST_F(AppShellEngineTest, EveryScanNowRefreshesTheChartAndTheTrayFollows) {
  AppShell shell(kit::processEnv, DevBundle(), home_.string());
  model::AppModel& model = shell.model();
  MenuBarExtra& tray = shell.menuBarExtra();
  shell.showMain();
  shell.startModel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.noIndex(); }, kLimitMs));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return tray.toolTip() == QStringLiteral("Brevane: 300 GB free of 1 TB");
      },
      kLimitMs))
      << tray.toolTip().toStdString();
  model.setAvail(250'000'000'000);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return tray.toolTip() == QStringLiteral("Brevane: 250 GB free of 1 TB");
      },
      kLimitMs))
      << tray.toolTip().toStdString();

  // File ▸ Scan Now.
  QAction* scanNow = shell.menuAction(QStringLiteral("Scan Now"));
  ASSERT_NE(scanNow, nullptr);
  scanNow->trigger();
  ASSERT_TRUE(ShowsAfterScan(model, {"kept"}));

  // Ctrl+R, after a folder went and another came.
  fs::remove_all(home_ / "kept");
  Folder(home_ / "new");
  QTest::keyClick(&shell.mainWindow(), Qt::Key_R, Qt::ControlModifier);
  ASSERT_TRUE(ShowsAfterScan(model, {"new"}));

  // The tray's Scan Now.
  Folder(home_ / "third");
  QAction* trayScan = nullptr;
  for (QAction* a : tray.contextMenu().actions()) {
    if (a->text() == QStringLiteral("Scan Now")) trayScan = a;
  }
  ASSERT_NE(trayScan, nullptr);
  trayScan->trigger();
  ASSERT_TRUE(ShowsAfterScan(model, {"new", "third"}));
}

// A second launch with "--root" (a relative folder, from a folder of its
// own) hands the folder over and exits; the running app shows it.
TEST_F(AppShellEngineTest, ASecondLaunchShowsTheFolderItWasAskedFor) {
  kit::engine_env::RunEngine({"scan", "--json", second_.string()},
                             kit::engine_env::EnvWith({}));
  SingleInstance instance(kit::processEnv);
  ASSERT_FALSE(instance.handOff()) << "another app took the hand-off";
  AppShell shell(kit::processEnv, DevBundle(), home_.string());
  model::AppModel& model = shell.model();
  shell.follow(instance);
  QSignalSpy shown(&instance, &SingleInstance::showRequested);
  shell.startModel();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return model.tree().has_value(); }, kLimitMs));

  testing::Child second;
  proc::SpawnSpec spec;
  spec.Argv = {BREVANE_APP, "--root", "second"};
  spec.Dir = tmp_.path();
  // The app is not what this test looks for leaks in.
  spec.Env =
      testing::EnvWithout({"ASAN_OPTIONS"}, {"ASAN_OPTIONS=detect_leaks=0"});
  Result<pid_t> pid = proc::Spawn(spec);
  ASSERT_TRUE(pid.has_value()) << pid.error().message();
  second.pid = *pid;

  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return model.root() == second_.string() && !model.diskView() &&
               TopNames(model) == std::set<std::string>{"inside"};
      },
      kLimitMs))
      << "shown: " << model.root();
  EXPECT_GE(shown.count(), 1);
  EXPECT_TRUE(shell.mainWindow().isVisible());

  int status = 0;
  ASSERT_EQ(::waitpid(second.pid, &status, 0), second.pid);
  second.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace brevane::ui
