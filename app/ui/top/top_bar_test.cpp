#include "app/ui/top/top_bar.h"

#include <gtest/gtest.h>

#include <QLayout>
#include <QTest>

#include "app/model/testing/chart_fixture.h"
#include "app/ui/forecast/forecast_popover.h"
#include "app/ui/pig/pig_view.h"
#include "app/ui/scan/scan_chip.h"
#include "app/ui/scan/scan_now_button.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/view_render.h"
#include "app/ui/top/forecast_status_button.h"
#include "app/ui/top/gauge_view.h"
#include "app/ui/top/mode_tabs.h"

namespace brevane::ui {
namespace {

using model::testing::ChartModel;

constexpr std::uint64_t kCapacity = 500'000'000'000;
// The top bar's width in a 1280 px wide window (padded 22 px each side).
constexpr int kBarWidth = 1236;

kit::Forecast Filling(std::int64_t severity, double hours) {
  kit::Forecast f;
  f.avail = kCapacity / 50;
  f.capacity = kCapacity;
  f.primaryWindow = "24h";
  f.filling = true;
  f.etaFullS = hours * 3600;
  f.severity = severity;
  f.samples = 200;
  return f;
}

TEST(TopBarTest, MarkFollowsTheToneOfTodaysRate) {
  const kit::Tokens::Palette& t = kit::Tokens::dark;
  const struct {
    std::optional<kit::Forecast> forecast;
    kit::RGB mark;
  } cases[] = {
      {std::nullopt, t.rule},    {Filling(0, 900), t.rule},
      {Filling(1, 200), t.ink2}, {Filling(2, 30), t.signal},
      {Filling(3, 2), t.signal},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ForecastStatusButton::markColour(c.forecast, t), Colour(c.mark))
        << (c.forecast ? *c.forecast->severity : -1);
  }
}

// The bar at its width in the window, as the window draws it.
QImage RenderBar(TopBar& bar, const std::string& name) {
  bar.resize(kBarWidth, TopBar::kHeight);
  // A chip that came or went is placed when the layout next runs.
  bar.layout()->activate();
  return testing::RenderAlike(bar, name);
}

TEST(TopBarTest, PigGaugeStatusAndChipFollowTheModel) {
  testing::QtWarningsFail strict;
  ChartModel model;
  model->setAvail(kCapacity / 50);  // 98 % full: popping
  model->setCapacity(kCapacity);
  model->setForecast(Filling(3, 2));
  TopBar bar(*model, false, kit::Tokens::dark);
  EXPECT_EQ(bar.pig().colour(), Colour(kit::Tokens::dark.signal));
  EXPECT_EQ(bar.pigHolder().toolTip().contains(
                "10 GB free of 500 GB. The pig gets fatter as the disk fills."),
            true)
      << bar.pigHolder().toolTip().toStdString();
  EXPECT_DOUBLE_EQ(bar.gauge().used(), 0.98);
  EXPECT_TRUE(bar.gauge().filling());
  EXPECT_EQ(bar.status().banner(), "Full in ~2 hours at today's rate");
  EXPECT_EQ(bar.status().mark(), Colour(kit::Tokens::dark.signal));
  EXPECT_EQ(bar.scanChip(), nullptr);
  EXPECT_FALSE(bar.scanButton().isHidden());
  RenderBar(bar, "top-bar-popping.png");

  // No forecast: no filling arc, the rule mark and the collecting text;
  // the pig of a disk less full is ink.
  model->setForecast(std::nullopt);
  model->setAvail(kCapacity / 2);
  EXPECT_EQ(bar.pig().colour(), Colour(kit::Tokens::dark.ink));
  EXPECT_FALSE(bar.gauge().filling());
  EXPECT_EQ(bar.status().banner(), "Forecast: collecting history");
  EXPECT_EQ(bar.status().mark(), Colour(kit::Tokens::dark.rule));
  RenderBar(bar, "top-bar-no-forecast.png");

  // Unknown free space: the gauge stands at 0 and the pig says so.
  model->setAvail(std::nullopt);
  EXPECT_EQ(bar.gauge().used(), 0);
  EXPECT_TRUE(
      bar.pigHolder().toolTip().contains("Free space unknown. The pig"));

  model->setAvail(kCapacity / 2);
  model->setScanChip(kit::ScanTransition::chip(-1.2e9));
  ASSERT_NE(bar.scanChip(), nullptr);
  EXPECT_EQ(bar.scanChip()->chip().text, "Freed 1.2 GB since last scan");
  EXPECT_EQ(bar.scanChip()->toolTip().contains(ScanChip::kFreedHelp), true);
  // Right after the status: the spacer follows it.
  bar.layout()->activate();
  EXPECT_EQ(bar.scanChip()->x(), bar.status().geometry().right() + 1 + 16);
  RenderBar(bar, "top-bar-freed-chip.png");
  model->setScanChip(kit::ScanTransition::chip(3.4e9));
  ASSERT_NE(bar.scanChip(), nullptr);
  EXPECT_EQ(bar.scanChip()->chip().text, "+3.4 GB since last scan");
  EXPECT_EQ(bar.scanChip()->toolTip().contains(ScanChip::kAddedHelp), true);
  RenderBar(bar, "top-bar-added-chip.png");
  model->setScanChip(std::nullopt);
  EXPECT_EQ(bar.scanChip(), nullptr);

  // While the permissions are being decided there is no scan button.
  model->setDeciding(true);
  EXPECT_TRUE(bar.scanButton().isHidden());
  model->setDeciding(false);
  EXPECT_FALSE(bar.scanButton().isHidden());
}

// Not strict about Qt's warnings: the popover is a real popup, and the
// offscreen platform says it can neither raise one nor grab the keyboard.
TEST(TopBarTest, OffScreenChipAndFolderAreInertButTheStatusOpensTheForecast) {
  for (const bool interactive : {false, true}) {
    SCOPED_TRACE(interactive ? "interactive" : "off screen");
    ChartModel model;
    model->scanChipTarget = "a";
    model->setScanChip(kit::ScanTransition::chip(2e9));
    TopBar bar(*model, interactive, kit::Tokens::dark);
    int chooserCalls = 0;
    bar.setFolderChooser([&](QWidget*, QString) -> std::optional<QString> {
      ++chooserCalls;
      return std::nullopt;
    });
    bar.resize(kBarWidth, TopBar::kHeight);
    bar.show();
    ASSERT_NE(bar.scanChip(), nullptr);
    QTest::mouseClick(bar.scanChip(), Qt::LeftButton);
    EXPECT_EQ(model->focusID(), interactive ? "a" : "r");
    QTest::mouseClick(&bar.folderButton(), Qt::LeftButton);
    EXPECT_EQ(chooserCalls, interactive ? 1 : 0);

    EXPECT_FALSE(model->showForecast());
    QTest::mouseClick(&bar.status(), Qt::LeftButton);
    EXPECT_TRUE(model->showForecast());
    ASSERT_NE(bar.popover(), nullptr);
    EXPECT_TRUE(bar.popover()->isVisible());
    // Closing the popover gives the flag back; the model closing it
    // closes the popover.
    bar.popover()->hide();
    EXPECT_FALSE(model->showForecast());
    model->setShowForecast(true);
    EXPECT_TRUE(bar.popover()->isVisible());
    model->setShowForecast(false);
    EXPECT_FALSE(bar.popover()->isVisible());
  }
}

}  // namespace
}  // namespace brevane::ui
