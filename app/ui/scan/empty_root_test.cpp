#include "app/ui/scan/empty_root.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTest>
#include <algorithm>

#include "app/model/testing/chart_fixture.h"
#include "app/ui/scan/scan_level_menu.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/scan_views_fixture.h"

namespace brevane::ui {
namespace {

using model::testing::ChartModel;

TEST(EmptyRootTest, RendersTheFolderInsideAndOutsideHome) {
  testing::QtWarningsFail strict;
  const std::string home = QDir::homePath().toStdString();
  struct Case {
    const char* name;
    std::string root;
    QString folder;
  };
  const Case cases[] = {
      {"home", home, "~"},
      {"inside", home + "/src/project", "~/src/project"},
      {"outside", "/srv/backups", "/srv/backups"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartModel chart(std::nullopt);
    chart->setRoot(c.root);
    chart->setNoIndex(true);
    EmptyRoot view(*chart, kit::Tokens::dark, ViewEnv{.nativeMenus = false});
    EXPECT_EQ(view.folder().text(), c.folder);
    // A wide chart area: the block stays centred, the text within 420 px.
    const QImage image = testing::RenderBothAppearances(
        [&] {
          return std::make_unique<EmptyRoot>(*chart, kit::Tokens::dark,
                                             ViewEnv{.nativeMenus = false});
        },
        QSize(1100, 520));
    testing::SaveRender(image, std::string("empty-root-") + c.name + ".png");
    // The drawn block: centred, and no wider than the paragraph.
    const QRgb bg = Colour(kit::Tokens::dark.bg).rgb();
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) == bg) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    EXPECT_NEAR((left + right) / 2.0, 550, 8) << left << "..." << right;
    EXPECT_LE(right - left, 420);
    EXPECT_GT(right - left, 300) << "the paragraph wraps within 420 px";
  }
}

// A root that is not on disk says so and offers no scan; a very long name
// is cut in the middle to the view's width, never wider than the window.
TEST(EmptyRootTest, AMissingRootAndAVeryLongName) {
  ChartModel chart(std::nullopt);
  const std::string name = "/srv/" + std::string(2000, 'n') + "/end";
  chart->setRoot(name);
  chart->setNoIndex(true);
  EmptyRoot view(*chart, kit::Tokens::dark, ViewEnv{.nativeMenus = false});
  view.resize(700, 480);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_LE(view.folder().width(), 700);
  EXPECT_LE(view.folder().fontMetrics().horizontalAdvance(view.folder().text()),
            700);
  EXPECT_TRUE(view.folder().text().startsWith("/srv/"));
  EXPECT_TRUE(view.folder().text().endsWith("/end"));
  EXPECT_EQ(view.folder().accessibleName(), QString::fromStdString(name));
  EXPECT_EQ(view.explanation(), EmptyRoot::kExplanation);
  EXPECT_TRUE(view.controls().isVisible());

  chart->setRootMissing(true);
  EXPECT_EQ(view.explanation(), EmptyRoot::kMissing);
  EXPECT_FALSE(view.controls().isVisible()) << "nothing there to scan";
  testing::SaveRender(view.grab().toImage(), "empty-root-missing.png");
  view.resize(420, 480);
  EXPECT_LE(view.folder().fontMetrics().horizontalAdvance(view.folder().text()),
            420);
  chart->setRootMissing(false);
  EXPECT_TRUE(view.controls().isVisible());
}

// Laid out narrow first and then wide: the paragraph takes its three lines,
// and the controls follow it at the stack's spacing.
TEST(EmptyRootTest, TheParagraphFollowsTheWidth) {
  ChartModel chart(std::nullopt);
  EmptyRoot view(*chart, kit::Tokens::dark);
  QWidget* paragraph = nullptr;
  for (QWidget* child : view.findChildren<QWidget*>()) {
    if (child->accessibleName() == EmptyRoot::kExplanation) paragraph = child;
  }
  ASSERT_NE(paragraph, nullptr);
  // A page of a stack is laid out while hidden, at whatever size it has.
  view.resize(100, 30);
  view.layout()->activate();
  view.resize(1000, 600);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_EQ(paragraph->width(), 420);
  EXPECT_GT(paragraph->height(), 40) << "three lines of 13 px text";
  EXPECT_LT(paragraph->height(), 70) << "three lines of 13 px text";
  EXPECT_EQ(paragraph->geometry().bottom() + 1 + 14,
            view.controls().geometry().top())
      << "the controls follow at 14 px";
}

TEST(EmptyRootTest, ControlsAreDisabledWhileAScanRuns) {
  ChartModel chart(std::nullopt);
  chart->setNoIndex(true);
  EmptyRoot view(*chart, kit::Tokens::dark);
  EXPECT_TRUE(view.scanNow().isEnabled());
  EXPECT_TRUE(view.scanNow().style().primary);
  EXPECT_TRUE(view.scanNow().toolTip().isEmpty());
  view.scanNow().click();
  ASSERT_TRUE(chart->scan());
  EXPECT_EQ(chart->scan()->mode, "full") << "no index: the model scans full";
  EXPECT_EQ(chart->scan()->throttle, kit::Throttle::none);
  EXPECT_FALSE(view.scanNow().isEnabled());
  EXPECT_FALSE(view.levels().isEnabled());
  chart->setScan(std::nullopt);
  EXPECT_TRUE(view.scanNow().isEnabled());
  EXPECT_TRUE(view.levels().isEnabled());
}

}  // namespace
}  // namespace brevane::ui
