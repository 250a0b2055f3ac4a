/*
 * Tests the top bar's scan control against a model that has no engine behind it. The tests publish
 * scan states on the model or click the buttons, then read back the rendered image, the texts or
 * the model's scan. Without an engine a cancel takes effect at once, so the click tests can check
 * the model on the very next line.
 */
#include "app/ui/scan/scan_now_button.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "app/history/history_text.h"
#include "app/model/testing/chart_fixture.h"
#include "app/ui/scan/scan_capsule.h"
#include "app/ui/scan/scan_level_menu.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/scan_views_fixture.h"
#include "app/ui/style/spin_driver.h"

namespace brevane::ui {
namespace {

using model::testing::ChartModel;
using testing::ScanOf;

TEST(ScanNowButtonTest, IdleAndScanningKeepTheSlotAndHugItsTrailingEdge) {
  testing::QtWarningsFail strict;
  ChartModel chart;
  const std::string home = QDir::homePath().toStdString();
  const ViewEnv offscreen{.nativeMenus = false};
  struct Case {
    const char* name;
    std::optional<model::ScanState> scan;
  };
  // The total of 0 is a case of its own beside the missing one: here a value is present, but no
  // quotient can be formed from it.
  const Case cases[] = {
      {"idle", std::nullopt},
      {"no-total", ScanOf(home, 812, std::nullopt)},
      {"total-0", ScanOf(home, 812, 0)},
      {"half", ScanOf(home + "/src", 2050, 4100, "incremental")},
      {"saving", ScanOf(home, 4100, 4100, "full", "writing index")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Published before the widget exists, so the picture depends on the constructor's own refresh
    // choosing the right row.
    chart->setScan(c.scan);
    const QImage image = testing::RenderBothAppearances([&] {
      return std::make_unique<ScanNowButton>(*chart, false, kit::Tokens::dark,
                                             offscreen);
    });
    EXPECT_EQ(image.width(), ScanNowButton::kSlotWidth);
    testing::SaveRender(image, std::string("scan-now-") + c.name + ".png");
    // Nothing drawn in the slot's leading part: the content hugs the end.
    EXPECT_EQ(testing::CountColour(image, QRect(0, 0, 20, image.height()),
                                   Colour(kit::Tokens::dark.bg).rgb()),
              20 * image.height());
    EXPECT_EQ(testing::CountColour(image, image.rect(),
                                   Colour(kit::Tokens::dark.signal).rgb()),
              0)
        << "no spinner off screen";
  }
}

TEST(ScanNowButtonTest, CapsuleTextsFollowTheScan) {
  ChartModel chart;
  ScanNowButton button(*chart, true, kit::Tokens::dark);
  const std::string home = QDir::homePath().toStdString();
  // The button already exists here, so its capsule gets the state through scanChanged and not
  // through construction.
  chart->setScan(ScanOf(home + "/src", 2050, 4100, "incremental"));
  ASSERT_TRUE(button.scanning());
  EXPECT_EQ(ScanCapsule::helpText(*chart->scan()),
            "Incremental scan of ~/src \u00B7 2,050 of ~4,100 folders");
  EXPECT_EQ(button.capsule().statusLine(), "Scanning\u2026");
  struct Case {
    std::optional<std::string> mode;
    std::string want;
  };
  // Only the exact lower-case "incremental" names an incremental scan; a missing mode and
  // "INCREMENTAL" both read as full. Without a total the text gives the bare count.
  for (const Case& c : {Case{std::nullopt, "Full scan of /x \u00B7 3 folders"},
                        Case{"INCREMENTAL", "Full scan of /x \u00B7 3 folders"},
                        Case{"full", "Full scan of /x \u00B7 3 folders"}}) {
    EXPECT_EQ(ScanCapsule::helpText(ScanOf("/x", 3, std::nullopt, c.mode)),
              c.want);
  }
  // The phase decides the wording, not the count: at 1 of 2 folders the capsule already says it is
  // saving.
  chart->setScan(ScanOf(home, 1, 2, "full", "writing index"));
  EXPECT_EQ(button.capsule().statusLine(), "Saving\u2026");
  EXPECT_EQ(button.capsule().accessibleName(), "Scanning ~, saving the index");
  chart->setScan(std::nullopt);
  EXPECT_FALSE(button.scanning());
}

TEST(ScanNowButtonTest, HelpTextsSayWhenAPastScanIsDrawn) {
  ChartModel chart;
  ScanNowButton button(*chart, true, kit::Tokens::dark);
  EXPECT_EQ(ScanNowButton::idleHelp(false), "Scan this folder again (Ctrl+R)");
  EXPECT_TRUE(button.scanNow().toolTip().contains("Ctrl+R"));
  EXPECT_TRUE(button.scanNow().accessibleDescription().isEmpty());
  // pastDrawn is a plain field, and setting it sends no signal, so the test calls refresh itself.
  chart->pastDrawn = true;
  button.refresh();
  // Built from pointer and length, so the text need not end in a null character.
  const QString past = QString::fromUtf8(
      kit::HistoryText::scanInPast.data(),
      static_cast<qsizetype>(kit::HistoryText::scanInPast.size()));
  EXPECT_TRUE(button.scanNow().toolTip().contains(past));
  EXPECT_EQ(button.scanNow().accessibleDescription(), past);
}

TEST(ScanNowButtonTest, NotInteractiveItsButtonsDoNothing) {
  ChartModel chart;
  ScanNowButton still(*chart, false, kit::Tokens::dark);
  QTest::mouseClick(&still.scanNow(), Qt::LeftButton);
  EXPECT_FALSE(chart->scan()) << "Scan now off screen";
  // This scan serves both halves of the test: the cross of the still button must leave it alone,
  // and the live button below, on the same model, then cancels it.
  chart->setScan(ScanOf("/r", 1, 2));
  // Without an engine a live cancel would clear the scan at once.
  still.capsule().cancelCross().click();
  EXPECT_TRUE(chart->scan()) << "the cross off screen";
  EXPECT_FALSE(still.capsule().driver().spins());

  ScanNowButton live(*chart, true, kit::Tokens::dark);
  live.capsule().cancelCross().click();
  EXPECT_FALSE(chart->scan());
  // Needs the cancel above to have cleared the scan, so that the state found next can only come
  // from this click.
  QTest::mouseClick(&live.scanNow(), Qt::LeftButton);
  ASSERT_TRUE(chart->scan());
  EXPECT_EQ(chart->scan()->throttle, kit::Throttle::none);
  EXPECT_EQ(chart->scan()->mode, "incremental") << "index and tree loaded";
}

TEST(ScanNowButtonTest, TheCrossKeepsAnEighteenPixelHitArea) {
  ChartModel chart;
  chart->setScan(ScanOf("/r", 1, 2));
  ScanCapsule capsule(*chart, true, kit::Tokens::dark);
  capsule.setScan(*chart->scan());
  // No layout surrounds the capsule here, so the test gives it its preferred size before measuring
  // the cross.
  capsule.resize(capsule.sizeHint());
  capsule.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&capsule));
  EXPECT_EQ(capsule.cancelCross().size(), QSize(18, 18));
  // A child widget is clipped to its parent, so any part of the hit area outside the capsule could
  // not be clicked.
  EXPECT_TRUE(capsule.rect().contains(capsule.cancelCross().geometry()));
  EXPECT_EQ(capsule.cancelCross().toolTip().contains("Cancel the scan"), true);
  // A click at the hit area's corner, outside the 10 px glyph box.
  QTest::mouseClick(&capsule.cancelCross(), Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_FALSE(chart->scan());
}

}  // namespace
}  // namespace brevane::ui
