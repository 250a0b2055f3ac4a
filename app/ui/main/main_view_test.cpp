// The main window's root view: what fills the chart area and which rows
// show for each state of the model, the rows' places in a 1280 x 800
// window, renders of the whole window over the real engine (a scanned
// tree, an unscanned folder, the history fixture store) in each state,
// and the sheets over the window.
#include "app/ui/main/main_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/client/engine_test_env.h"
#include "app/model/testing/chart_fixture.h"
#include "app/ui/main/chart_area.h"
#include "app/ui/main/main_sheets.h"
#include "app/ui/main/main_window.h"
#include "app/ui/main/row_gate.h"
#include "app/ui/scan/scan_chip.h"
#include "app/ui/scan/scan_loader.h"
#include "app/ui/scan/scan_now_button.h"
#include "app/ui/style/measured.h"
#include "app/ui/style/scan_views_fixture.h"
#include "app/ui/top/culprits_strip.h"
#include "app/ui/top/forecast_status_button.h"
#include "app/ui/top/mode_tabs.h"
// Before the top bar's header, which needs the popover whole.
#include "app/ui/chart/viewing_chip.h"
#include "app/ui/forecast/forecast_popover.h"
#include "app/ui/style/view_render.h"
#include "app/ui/top/top_bar.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using Content = ChartArea::Content;

constexpr QSize kWindow(1280, 800);
constexpr char kFixtureNow[] = "2026-12-10T12:00:00Z";
constexpr char kFixtureRoot[] = "/Users/jorvin";

// ---- the choices, without an engine ----

TEST(MainViewChoiceTest, ChartAreaContentInOrderOfPrecedence) {
  const struct {
    const char* name;
    bool deciding, review, wump, noIndex, tree, scan;
    Content content;
    bool loader;
  } cases[] = {
      {"a tree", false, false, false, false, true, false, Content::chart,
       false},
      {"review decided inline beats the mascot", true, true, true, true, false,
       false, Content::review, false},
      {"a review not being decided stays a sheet", false, true, false, false,
       true, false, Content::chart, false},
      {"deciding without a review", true, false, false, false, true, false,
       Content::chart, false},
      {"mascot beats the empty root", false, false, true, true, false, false,
       Content::wump, false},
      {"never scanned", false, false, false, true, false, false,
       Content::emptyRoot, false},
      {"first scan running: the chart under the loader", false, false, false,
       true, false, true, Content::chart, true},
      {"rescan with a tree: no loader", false, false, false, false, true, true,
       Content::chart, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model::testing::ChartModel chart(
        c.tree ? std::optional(model::testing::TwoScans()) : std::nullopt);
    model::AppModel& model = *chart;
    model.setDeciding(c.deciding);
    if (c.review)
      model.setReview(kit::PrivacyReview(kit::PrivacyDoc{}, {}, {}));
    model.setShowWump(c.wump);
    model.setNoIndex(c.noIndex);
    if (c.scan) model.setScan(testing::ScanOf("/r", 10, 100));
    EXPECT_EQ(ChartArea::contentFor(model), c.content);
    EXPECT_EQ(ChartArea::showsLoader(model), c.loader);
  }
}

TEST(MainViewChoiceTest, RowsFollowTheModelAndTheInteractiveFlag) {
  model::testing::ChartModel chart;
  model::AppModel& model = *chart;
  MainView::Rows live = MainView::rows(model, true);
  EXPECT_FALSE(live.strip);
  EXPECT_FALSE(live.message);
  EXPECT_TRUE(live.noticeRows);
  EXPECT_TRUE(live.permissionsBanner);
  EXPECT_TRUE(live.backgroundWatchCard);
  EXPECT_FALSE(live.historyBar);
  // Off screen the banner waits for a snapshot and the card for a preview.
  MainView::Rows off = MainView::rows(model, false);
  EXPECT_FALSE(off.permissionsBanner);
  EXPECT_FALSE(off.backgroundWatchCard);
  model.snapshotOnly = true;
  EXPECT_TRUE(MainView::rows(model, false).permissionsBanner);

  model.setCulprits({{"24h", kit::GrowthReport{}}});
  model.setMessage("gone");
  model.setDeciding(true);
  model.storeHistory(kit::HistoryBar{});
  live = MainView::rows(model, true);
  EXPECT_TRUE(live.strip);
  EXPECT_TRUE(live.message);
  EXPECT_FALSE(live.noticeRows) << "deciding hides the notice rows";
  EXPECT_FALSE(live.backgroundWatchCard);
  EXPECT_TRUE(live.historyBar);
}

TEST(MainViewChoiceTest, DiskUseOfTheExplainPanel) {
  const struct {
    std::optional<std::uint64_t> avail, capacity;
    double used, total;
  } cases[] = {
      {std::nullopt, std::nullopt, 0, 0},
      {100, std::nullopt, 0, 0},
      {std::nullopt, 1000, 1000, 1000},
      {250, 1000, 750, 1000},
      // More available than the disk holds: nothing in use, never negative.
      {5000, 1000, 0, 1000},
  };
  for (const auto& c : cases) {
    model::testing::ChartModel chart;
    chart->setAvail(c.avail);
    chart->setCapacity(c.capacity);
    const MainSheets::DiskUse use = MainSheets::diskUse(*chart);
    EXPECT_EQ(use.used, c.used);
    EXPECT_EQ(use.capacity, c.total);
  }
}

// At the window's least size the whole view fits: the status's texts
// give way, the chip, the tabs and the buttons at the trailing edge stay
// whole inside the window. The top bar holds the longest texts it shows.
TEST(MainViewFitTest, EveryRowFitsTheLeastWindow) {
  const QSize least(MainWindow::kMinWidth, MainWindow::kMinHeight);
  model::testing::ChartModel chart;
  model::AppModel& model = *chart;
  model.setAvail(250'000'000'000);
  model.setCapacity(500'000'000'000);
  kit::Forecast filling;
  filling.avail = 250'000'000'000;
  filling.capacity = 500'000'000'000;
  filling.primaryWindow = "24h";
  filling.filling = true;
  filling.etaFullS = 1.5 * 86400;
  filling.samples = 200;
  model.setForecast(filling);
  kit::ScanHistory scans;
  scans.root = "/r";
  scans.last.incremental = kit::ScanHistory::Run{
      "incremental", std::nullopt, std::nullopt, "2026-03-01T09:15:00Z",
      960,           "16 min",     "timed_out",  3};
  model.setScanHistory(scans);
  model.setScanChip(kit::ScanTransition::chip(-1.2e9));
  for (const bool interactive : {false, true}) {
    SCOPED_TRACE(interactive ? "live" : "off screen");
    // In the app's window, as the shell builds it.
    MainWindow window;
    auto* main = new MainView(model, interactive, ViewEnv{.nativeMenus = false});
    window.setCentralWidget(main);
    MainView& view = *main;
    const TopBar& bar = view.topBar();
    EXPECT_LE(view.minimumSizeHint().width(), least.width());
    EXPECT_LE(view.minimumSizeHint().height(), least.height());
    window.resize(least);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.size(), least);
    ASSERT_NE(bar.scanChip(), nullptr);
    // The buttons keep their whole size; every part lies in the window.
    const std::pair<const char*, const QWidget*> parts[] = {
        {"chip", bar.scanChip()},        {"tabs", &bar.modeTabs()},
        {"folder", &bar.folderButton()}, {"scan", &bar.scanButton()},
        {"status", &bar.status()},       {"topbar", &bar},
        {"time", &view.timeBar()},
    };
    for (const auto& [name, widget] : parts) {
      const QRect frame(widget->mapTo(&window, QPoint(0, 0)), widget->size());
      EXPECT_TRUE(window.rect().contains(frame)) << name;
      if (widget->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed) {
        EXPECT_EQ(widget->width(),
                  std::max(widget->minimumWidth(), widget->sizeHint().width()))
            << name;
      }
    }
    EXPECT_EQ(measureFrames(view).at("topbar").right(), view.width() - 23);
    // Squeezed, the status texts end in an ellipsis; in a wide window they
    // show whole.
    EXPECT_TRUE(bar.status().shownStatus().endsWith(QChar(0x2026)));
    if (!interactive) {
      testing::RenderAlike(view, "main-view-least.png");
      window.resize(1920, 1080);
      QApplication::processEvents();
      EXPECT_EQ(bar.status().shownStatus(), bar.status().status());
      EXPECT_EQ(bar.status().shownBanner(), bar.status().banner());
      testing::RenderAlike(view, "main-view-wide.png");
    }
  }
}

// ---- the window over the real engine ----

// The rows' rectangles in the view, top to bottom.
std::vector<std::pair<std::string, QRect>> RowFrames(const MainView& view) {
  std::vector<std::pair<std::string, QRect>> frames;
  const std::pair<const char*, QWidget*> rows[] = {
      {"topbar", &view.topBar()},
      {"strip", &view.strip()},
      {"crumbs", &view.crumbs()},
      {"message", &view.messageLine()},
      {"chart", &view.chartArea()},
      {"unmeasured", &view.unmeasuredRow()},
      {"never-scanned", &view.neverScannedRow()},
      {"banner", &view.permissionsBanner()},
      {"card", &view.backgroundWatchCard()},
      {"history", &view.historyBar()},
      {"time", &view.timeBar()},
  };
  for (const auto& [name, widget] : rows) {
    if (widget->isVisibleTo(&view))
      frames.emplace_back(name, widget->geometry());
  }
  return frames;
}

// Rows stand 10 apart, 22 in from the sides, from 12 below the top to 14
// above the bottom, at their heights.
void ExpectStacked(const MainView& view) {
  const auto frames = RowFrames(view);
  ASSERT_FALSE(frames.empty());
  int y = 12;
  for (const auto& [name, rect] : frames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(rect.top(), y);
    EXPECT_EQ(rect.left(), 22);
    EXPECT_EQ(rect.width(), view.width() - 44);
    y = rect.bottom() + 1 + MainView::kSpacing;
  }
  EXPECT_EQ(frames.back().second.bottom() + 1, view.height() - 14);
  const std::map<std::string, int> heights = {{"topbar", 48},
                                              {"strip", 22},
                                              {"crumbs", 18},
                                              {"history", 34},
                                              {"time", 34}};
  for (const auto& [name, rect] : frames) {
    if (heights.contains(name)) {
      EXPECT_EQ(rect.height(), heights.at(name)) << name;
    }
  }
}

// The frames the layout measurement reports are where the rows lie: the
// top bar and the strip as the stack placed them, the strip's parts
// inside the strip; nothing under "strip" while it is hidden.
void ExpectMeasuredAsLaidOut(const MainView& view) {
  const MeasuredFrames frames = measureFrames(view);
  ASSERT_TRUE(frames.contains("topbar"));
  EXPECT_EQ(frames.at("topbar"), view.topBar().geometry());
  if (!view.strip().isVisibleTo(&view)) {
    EXPECT_FALSE(frames.contains("strip"));
    return;
  }
  ASSERT_TRUE(frames.contains("strip"));
  const QRect strip = frames.at("strip");
  EXPECT_EQ(strip, view.strip().geometry());
  for (const auto& [name, rect] : frames) {
    if (name == "label" || name == "total" || name == "more" ||
        name.starts_with("chip.")) {
      EXPECT_TRUE(strip.contains(rect)) << name;
    }
  }
  EXPECT_TRUE(frames.contains("label"));
}

class MainViewEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/brevane-main-view-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    base_ = new fs::path(dir);
    fs::create_directories(*base_ / "home");
    // A tree of a few folders, scanned into a store of its own.
    testing::MakeWideTree(*base_ / "tree", 30, 2);
    for (int i = 0; i < 4; ++i) {
      std::ofstream(*base_ / "tree" / ("d" + std::to_string(i % 1)) /
                    ("e" + std::to_string(i)) / "big")
          << std::string((i + 1) << 18, 'x');
    }
    fs::create_directories(*base_ / "never");
    kit::engine_env::RunEngine({"scan", "--json", (*base_ / "tree").string()},
                               StoreEnv("scanned"));
    kit::engine_env::RunEngine(
        {"query", "fixture", "--history", "--now", kFixtureNow},
        StoreEnv("history"));
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*base_, ec);
    delete base_;
  }

  static model::Task<void> Flagged(model::Task<void> task,
                                   std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
  }

  static kit::Engine::Environment StoreEnv(const std::string& store) {
    return kit::engine_env::EnvWith(
        {{"BREVANE_HOME", (*base_ / store).string()},
         {"HOME", (*base_ / "home").string()},
         {"BREVANE_FAKE_NOW", kFixtureNow}});
  }

  // A started model of root over the engine on one of the stores, its
  // clock at the fixture's now.
  model::AppModel& Started(const std::string& store, const std::string& root) {
    model::testing::App();
    model::AppModel::Surroundings s;
    s.clock =
        std::make_shared<model::ManualClock>(*kit::ParseRFC3339(kFixtureNow));
    s.env = [](const char*) { return std::optional<std::string>(); };
    s.defaults =
        std::make_shared<kit::UserDefaults>((*base_ / "defaults").string());
    s.arguments = {"Brevane", "--root", root};
    s.release = false;
    model_ = std::make_unique<model::AppModel>(
        std::make_shared<model::EngineProcess>(
            BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"},
            StoreEnv(store)),
        root, s);
    model_->historyNow = *kit::ParseRFC3339(kFixtureNow);
    model_->reduceMotion = [] { return true; };
    auto started = std::make_shared<bool>(false);
    model_->run(Flagged(model_->start(), started));
    EXPECT_TRUE(QTest::qWaitFor([&] { return *started; }, 120'000));
    return *model_;
  }

  // The off-screen window of the model at 1280 x 800, as it stands.
  std::unique_ptr<MainView> Window(model::AppModel& model) {
    auto view = std::make_unique<MainView>(model, false, ViewEnv{.nativeMenus = false});
    view->resize(kWindow);
    view->show();
    QApplication::processEvents();
    return view;
  }

  // Renders alike under both appearances, checks the stack and the
  // measured frames, saves it.
  QImage Look(MainView& view, const std::string& name) {
    ExpectStacked(view);
    ExpectMeasuredAsLaidOut(view);
    return testing::RenderAlike(view, "main-view-" + name + ".png");
  }

  static fs::path* base_;
  std::shared_ptr<model::ManualClock> clock_ =
      std::make_shared<model::ManualClock>(*kit::ParseRFC3339(kFixtureNow));
  std::unique_ptr<model::AppModel> model_;
};

fs::path* MainViewEngineTest::base_ = nullptr;

TEST_F(MainViewEngineTest, ScannedTreeWithAndWithoutAMessage) {
  model::AppModel& model = Started("scanned", (*base_ / "tree").string());
  ASSERT_TRUE(model.tree());
  // The status's growth reports bring the strip; without any, none.
  model.setCulprits({});
  auto view = Window(model);
  EXPECT_EQ(view->chartArea().content(), Content::chart);
  EXPECT_FALSE(view->strip().isVisibleTo(view.get()));
  EXPECT_FALSE(view->messageLine().isVisibleTo(view.get()));
  EXPECT_TRUE(view->timeBar().isVisibleTo(view.get()));
  EXPECT_EQ(view->crumbs().geometry().top(), 12 + 48 + 10)
      << "without a strip the crumbs follow the top bar";
  Look(*view, "tree");

  model.setMessage(std::string(400, 'w') + " is not on disk now");
  QApplication::processEvents();
  ASSERT_TRUE(view->messageLine().isVisibleTo(view.get()));
  EXPECT_TRUE(view->messageLine().shown().endsWith(QChar(0x2026)))
      << "a long message is cut to one line";
  Look(*view, "tree-message");

  // No sheet off screen, whatever the model holds.
  model.setExplainSheet(model::ExplainSheet{QUuid::createUuid(), "tree"});
  model.setReview(kit::PrivacyReview(kit::PrivacyDoc{}, {}, {}));
  QApplication::processEvents();
  EXPECT_EQ(view->sheets().explainDialog(), nullptr);
  EXPECT_EQ(view->sheets().reviewDialog(), nullptr);
  EXPECT_EQ(view->updateBanner(), nullptr);
}

TEST_F(MainViewEngineTest, HistoryStoreWithStripAndHistoryBar) {
  model::AppModel& model = Started("history", kFixtureRoot);
  ASSERT_TRUE(model.tree());
  ASSERT_TRUE(model.history());
  auto view = Window(model);
  EXPECT_TRUE(view->historyBar().isVisibleTo(view.get()));
  EXPECT_FALSE(view->timeBar().isVisibleTo(view.get()));
  EXPECT_EQ(view->strip().isVisibleTo(view.get()), !model.culprits().empty());
  Look(*view, "history");
  // A bar that shows an earlier scan puts the viewing chip in the corner.
  kit::HistoryBar bar = *model.history();
  bar.showing = *bar.nowIndex() - 1;
  bar.compare = std::min(bar.compare, bar.showing - 1);
  model.storeHistory(bar);
  QApplication::processEvents();
  EXPECT_TRUE(view->chartArea().chip().isVisibleTo(view.get()));
  Look(*view, "history-past");
}

TEST_F(MainViewEngineTest, NeverScannedMascotLoaderAndDeciding) {
  // A store without any index: nothing else to show instead.
  model::AppModel& model = Started("empty", (*base_ / "never").string());
  ASSERT_TRUE(model.noIndex());
  auto view = Window(model);
  EXPECT_EQ(view->chartArea().content(), Content::emptyRoot);
  Look(*view, "empty-root");

  // The first scan: the chart under the loader, the chart inert.
  model.setScan(testing::ScanOf(model.root(), 1200, 4000, "full", "scanning",
                                model.root() + "/a/b"));
  QApplication::processEvents();
  EXPECT_EQ(view->chartArea().content(), Content::chart);
  ASSERT_NE(view->chartArea().loader(), nullptr);
  Look(*view, "loader");
  model.setScan(std::nullopt);
  QApplication::processEvents();
  EXPECT_EQ(view->chartArea().loader(), nullptr);

  model.setShowWump(true);
  QApplication::processEvents();
  EXPECT_EQ(view->chartArea().content(), Content::wump);
  Look(*view, "wump");
  model.setShowWump(false);

  // Deciding: the review inline, no notice rows.
  model.setDeciding(true);
  model.setReview(kit::PrivacyReview(kit::PrivacyDoc{}, {}, {}));
  QApplication::processEvents();
  EXPECT_EQ(view->chartArea().content(), Content::review);
  EXPECT_FALSE(view->unmeasuredRow().open());
  EXPECT_FALSE(view->neverScannedRow().open());
  Look(*view, "deciding");
}

// ---- the sheets of the live window ----

TEST_F(MainViewEngineTest, SheetsOverTheLiveWindow) {
  model::AppModel& model = Started("scanned", (*base_ / "tree").string());
  MainView view(model, true);
  view.resize(kWindow);
  view.show();
  QApplication::processEvents();

  // The explain sheet: Return closes it and clears the model's sheet.
  model.explain(model.tree()->root);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.explainSheet().has_value(); },
                              60'000));
  QPointer<QDialog> dialog = view.sheets().explainDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog->parentWidget(), view.window());
  QTest::keyClick(dialog, Qt::Key_Return);
  EXPECT_FALSE(model.explainSheet());
  EXPECT_EQ(view.sheets().explainDialog(), nullptr);

  // Escape too; and a sheet the model takes away closes.
  model.explain(model.tree()->root);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.explainSheet().has_value(); },
                              60'000));
  QTest::keyClick(view.sheets().explainDialog(), Qt::Key_Escape);
  EXPECT_FALSE(model.explainSheet());
  model.setExplainSheet(model::ExplainSheet{QUuid::createUuid(), "a"});
  ASSERT_NE(view.sheets().explainDialog(), nullptr);
  const QDialog* first = view.sheets().explainDialog();
  model.setExplainSheet(model::ExplainSheet{QUuid::createUuid(), "b"});
  EXPECT_NE(view.sheets().explainDialog(), first) << "a new sheet, a new panel";
  model.setExplainSheet(std::nullopt);
  EXPECT_EQ(view.sheets().explainDialog(), nullptr);

  // The review: a sheet unless decided inline; dismissing it closes it.
  model.setReview(kit::PrivacyReview(kit::PrivacyDoc{}, {}, {}));
  ASSERT_NE(view.sheets().reviewDialog(), nullptr);
  model.setDeciding(true);
  EXPECT_EQ(view.sheets().reviewDialog(), nullptr);
  EXPECT_TRUE(model.review()) << "taken inline, not closed";
  model.setDeciding(false);
  ASSERT_NE(view.sheets().reviewDialog(), nullptr);
  view.sheets().reviewDialog()->reject();
  EXPECT_FALSE(model.review());
  EXPECT_EQ(view.sheets().reviewDialog(), nullptr);
}

}  // namespace
}  // namespace brevane::ui
