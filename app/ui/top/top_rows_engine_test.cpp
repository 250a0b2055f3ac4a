// The top bar and the growth strip over the engine built in this tree: the
// history fixture store for what the rows show, and a scanned tree with a
// folder whose name is not UTF-8 for the strip's zoom and the folder
// chooser.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/client/engine_test_env.h"
#include "app/model/app_model.h"
#include "app/model/testing/test_support.h"
#include "app/tasks/clock.h"
#include "app/ui/pig/pig_view.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/measured.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/scan_views_fixture.h"
#include "app/ui/style/view_render.h"
#include "app/ui/top/culprit_chip.h"
#include "app/ui/top/culprits_fixture.h"
#include "app/ui/top/culprits_strip.h"
#include "app/ui/top/forecast_status_button.h"
#include "app/ui/top/gauge_view.h"
#include "app/ui/top/top_bar.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using kit::engine_env::EnvWith;
using kit::engine_env::RunEngine;

// One instant for the fixture query, the engine's environment and the model's manual clock, so
// that "today" and the 24 h window do not move with the real date.
constexpr char kFixtureNow[] = "2026-12-10T12:00:00Z";
constexpr char kFixtureRoot[] = "/Users/jorvin";

TEST(TopRowsEngineTest, HistoryFixtureFillsStatusGaugeAndStrip) {
  testing::QtWarningsFail strict;
  testing::EngineScanFixture fixture;
  // Store and home both lie in the fixture's directories, which keeps the user's own data out of
  // the test. The query below and the serving engine share this environment and so the same store.
  const kit::Engine::Environment env =
      EnvWith({{"BREVANE_HOME", (fixture.base / "store").string()},
               {"HOME", fixture.home.string()},
               {"BREVANE_FAKE_NOW", kFixtureNow}});
  RunEngine({"query", "fixture", "--history", "--now", kFixtureNow}, env);
  model::testing::App();
  model::AppModel::Surroundings s;
  s.clock =
      std::make_shared<model::ManualClock>(*kit::ParseRFC3339(kFixtureNow));
  // Every lookup answers "not set", so variables of the machine running the test cannot change
  // what the model does.
  s.env = [](const char*) { return std::optional<std::string>(); };
  s.defaults = std::make_shared<kit::UserDefaults>(
      (fixture.base / "defaults.json").string());
  s.arguments = {"Brevane", "--root", kFixtureRoot};
  s.release = false;
  // The recorder wraps a real engine process: the values checked below come from the engine, not
  // from canned replies.
  fixture.link = std::make_shared<testing::RecordingLink>(
      std::make_shared<model::EngineProcess>(
          BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, env));
  fixture.model =
      std::make_unique<model::AppModel>(fixture.link, kFixtureRoot, s);
  model::AppModel& model = *fixture.model;
  ASSERT_TRUE(fixture.RunToEnd(model.start()));
  // These asserts end the test early with the model's message, before the rows are built on data
  // that never came.
  ASSERT_TRUE(model.tree()) << model.message().value_or("");
  ASSERT_TRUE(model.growthReport());
  ASSERT_TRUE(model.forecast());

  // Both rows are built after the model has loaded, so the bar's values come from the refresh in
  // its constructor and not from a later signal.
  TopBar bar(model, false, kit::Tokens::dark);
  CulpritsStrip strip(model, false);
  // 85 % full and filling slowly: the fixture's thirty days of samples.
  EXPECT_EQ(bar.status().banner(), "Full in ~90.0 days at today's rate");
  EXPECT_EQ(bar.status().status(), "300 GB free of 2 TB");
  // Rule is also the mark for a missing forecast; the assert on model.forecast() above excludes
  // that case here.
  EXPECT_EQ(bar.status().mark(), Colour(kit::Tokens::dark.rule));
  // Agrees with the status text: (2000 - 300) / 2000 = 0.85.
  EXPECT_EQ(bar.gauge().accessibleName(), "Disk 85 percent full");
  EXPECT_TRUE(bar.gauge().filling());
  EXPECT_EQ(bar.pig().colour(), Colour(kit::Tokens::dark.ink));
  // The day's growth: a folder that appeared and one that grew, named
  // below the root (it lies outside this process's home).
  EXPECT_EQ(strip.label().text(), "Growth 24 h");
  ASSERT_NE(strip.total(), nullptr);
  // Not the sum of the chips: the first chip alone shows 9.6 GB.
  EXPECT_EQ(strip.total()->text(), "+6.4 GB");
  ASSERT_EQ(strip.chips().size(), 2u);
  EXPECT_EQ(strip.chips()[0]->look().name, "~/new-cache");
  // The sign marks a lower bound: the folder's earlier size is known only as below 16 MB, as the
  // help text says.
  EXPECT_EQ(strip.chips()[0]->look().growth,
            QString::fromUtf8("\u2265 +9.6 GB"));
  EXPECT_EQ(strip.chips()[0]->look().help,
            "/Users/jorvin/new-cache \u2265 +9.6 GB (appeared: moved in, or "
            "below 16 MB before)");
  EXPECT_EQ(strip.chips()[1]->look().name, "~/Code/loomwork/target");
  EXPECT_FALSE(strip.chips()[1]->zooms()) << "off screen no chip is a button";
  bar.resize(1236, TopBar::kHeight);
  testing::RenderAlike(bar, "top-bar-engine.png");
  strip.resize(1236, CulpritsStrip::kHeight);
  testing::RenderAlike(strip, "strip-engine.png");
}

// A tree with a folder whose name is not UTF-8 beside the folder its
// name would become once repaired, scanned into the fixture's store.
struct OddTree {
  // Declared first, so it is constructed before the constructor body asks for its base directory
  // and destroyed after the two members below.
  testing::EngineScanFixture fixture;
  fs::path root;
  std::string odd;

  OddTree() {
    root = fixture.base / "tree";
    // The byte FF never occurs in UTF-8. A lossy decode turns it into U+FFFD, whose UTF-8 bytes EF
    // BF BD name the sibling folder, so a path that lost its bytes would find an existing but
    // wrong folder instead of failing.
    odd = (root / "odd\xFF").string();
    fs::create_directories(fs::path(odd) / "inner");
    fs::create_directories(root / "odd\xEF\xBF\xBD" / "other");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the scan reads it. The sizes differ, 65536 bytes here and 131072 in the sibling.
    std::ofstream(fs::path(odd) / "inner" / "f") << std::string(1 << 16, 'x');
    std::ofstream(root / "odd\xEF\xBF\xBD" / "other" / "g")
        << std::string(1 << 17, 'y');
    RunEngine({"scan", "--json", root.string()},
              EnvWith({{"BREVANE_HOME", (fixture.base / "store").string()},
                       {"HOME", fixture.home.string()}}));
  }
};

TEST(TopRowsEngineTest, AFolderChipZoomsToTheFolderByItsBytes) {
  testing::QtWarningsFail strict;
  OddTree tree;
  model::AppModel& model = tree.fixture.Model(tree.root);
  ASSERT_TRUE(tree.fixture.RunToEnd(model.load(tree.root.string())));
  ASSERT_TRUE(model.tree()) << model.message().value_or("");
  kit::GrowthReport report;
  report.base = "24h";
  report.totalGrowth = 2'000'000'000;
  report.culprits = {
      testing::MakeCulprit("dir", "odd", tree.odd, 2'000'000'000)};
  // Filed under the model's current base, so that the strip finds the made-up report there.
  model.setCulprits({{std::string(model::rawValue(model.base())), report}});
  CulpritsStrip strip(model, true);
  strip.resize(1236, CulpritsStrip::kHeight);
  strip.show();
  ASSERT_EQ(strip.chips().size(), 1u);
  QTest::mouseClick(strip.chips()[0], Qt::LeftButton);
  // Reads the focus afresh at each call, since it changes while the test waits. Without a tree or
  // a focused node it gives an empty string, which does not match the expected name.
  auto focusName = [&] {
    const kit::VNode* focus =
        model.tree() ? model.tree()->node(model.focusID()) : nullptr;
    return focus ? focus->rawName.str() : std::string();
  };
  // The click only starts the work: the engine has to answer a resolve request before the focus
  // moves, hence the wait. The comparison is by raw bytes, so the sibling folder would not pass.
  EXPECT_TRUE(testing::EngineScanFixture::WaitFor([&] {
    return focusName() == "odd\xFF";
  })) << "focus "
      << focusName() << "; " << model.message().value_or("");
  // Exactly one request for the one click, carrying the path's original bytes.
  const std::vector<kit::Json> resolves = tree.fixture.link->sent("resolve");
  ASSERT_EQ(resolves.size(), 1u);
  EXPECT_EQ(resolves[0].at("path"), kit::NodeName(tree.odd).ToJSON());
  // A JSON string cannot hold the FF byte, so this path travels as an object; the root in the next
  // test, being plain text, is sent as a string.
  EXPECT_TRUE(resolves[0].at("path").is_object()) << "sent as {\"b64\": ...}";
  EXPECT_FALSE(model.message()) << *model.message();
}

TEST(TopRowsEngineTest, FolderChooserStartsAtTheRootAndLoadsWhatIsChosen) {
  testing::QtWarningsFail strict;
  OddTree tree;
  model::AppModel& model = tree.fixture.Model(tree.root);
  ASSERT_TRUE(tree.fixture.RunToEnd(model.load(tree.root.string())));
  // Interactive, because otherwise the click handler never reaches the chooser.
  TopBar bar(model, true, kit::Tokens::dark);
  // The chooser captures this by reference: empty it acts as a cancelled dialog, and once it is
  // set below the same chooser returns a folder.
  std::optional<QString> answer;
  QString started;
  int asked = 0;
  bar.setFolderChooser([&](QWidget*, QString start) {
    ++asked;
    started = start;
    return answer;
  });
  // Counted after the first load, so that load's own requests do not pass for the chooser's.
  const std::size_t trees = tree.fixture.link->sent("tree").size();
  QTest::mouseClick(&bar.folderButton(), Qt::LeftButton);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(started,
            QFile::decodeName(QByteArray::fromStdString(tree.root.string())));
  // A request that must not happen gives nothing to wait for, so the event loop runs for 50 ms and
  // the count is then compared.
  QTest::qWait(50);
  EXPECT_EQ(tree.fixture.link->sent("tree").size(), trees)
      << "a cancelled chooser loads nothing";

  // The same root again is loaded again.
  answer = started;
  QTest::mouseClick(&bar.folderButton(), Qt::LeftButton);
  EXPECT_TRUE(testing::EngineScanFixture::WaitFor(
      [&] { return tree.fixture.link->sent("tree").size() > trees; }));
  // The root went from bytes to QString and back on its way through the chooser, and has to arrive
  // unchanged.
  EXPECT_EQ(tree.fixture.link->sent("tree").back().at("root"),
            tree.root.string());
}

}  // namespace
}  // namespace brevane::ui
