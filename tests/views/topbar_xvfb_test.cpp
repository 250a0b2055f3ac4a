// The top bar and growth strip in a real window over the real engine: the
// history fixture store, the status button clicked (the forecast popover
// opens under it, Escape closes it) and the folder button clicked (the
// folder dialog opens, Escape closes it), a screenshot of each once it
// shows what it is checked for.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <filesystem>
#include <sstream>

#include "app/chart/tokens.h"
#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/view_render.h"
#include "history_store_xvfb.h"
#include "proc/runner.h"
#include "view_host_process.h"

namespace brevane::views {
namespace {

class TopBarXvfbTest : public testing::HistoryStoreXvfbTest {
 protected:
  bool Click(const QPoint& at) {
    return XDoTool(
               {"mousemove", std::to_string(at.x()), std::to_string(at.y())}) &&
           XDoTool({"click", "1"});
  }
};

TEST_F(TopBarXvfbTest, StatusOpensTheForecastAndTheFolderButtonTheDialog) {
  using namespace std::chrono_literals;
  testing::Host host;
  ASSERT_TRUE(host.Start(
      {"topbar", "--root", "/Users/jorvin", "--size", "1280x160"}, env_));
  ASSERT_TRUE(host.Await("ready ", 60s)) << "no active window";
  const auto topbar = host.Await("frame topbar ", 60s);
  ASSERT_TRUE(topbar.has_value()) << "no growth reports arrived";
  const auto status = host.Await("status ");
  const auto folder = host.Await("folder ");
  ASSERT_TRUE(status && folder);
  EXPECT_EQ(testing::ReportedRect(*topbar, 2), QRect(22, 12, 1236, 48));
  ASSERT_TRUE(host.AwaitStill()) << "the window never rested";
  const QImage rows = ui::testing::Screenshot(env_, "topbar-xvfb.png");
  ASSERT_FALSE(rows.isNull());

  ASSERT_TRUE(Click(testing::ReportedRect(*status, 1).center()));
  EXPECT_TRUE(host.Await("forecast 1", 10s)) << "the click set no flag";
  // The popover's surface hangs below the status button.
  const QRect below(testing::ReportedRect(*status, 1).left(),
                    testing::ReportedRect(*status, 1).bottom() + 20, 300, 80);
  const auto surface = [&](const QImage& shot) {
    return ui::testing::CountColour(
        shot, below, ui::Colour(kit::Tokens::dark.surface).rgb());
  };
  const QImage open = testing::ScreenshotWhen(
      env_, "topbar-xvfb-forecast.png",
      [&](const QImage& shot) { return surface(shot) > 1000; });
  ASSERT_FALSE(open.isNull());
  EXPECT_GT(surface(open), 1000) << "no popover under the status button";
  ASSERT_TRUE(XDoTool({"key", "Escape"}));
  EXPECT_TRUE(host.Await("forecast 0", 10s)) << "Escape left the popover";

  ASSERT_TRUE(Click(testing::ReportedRect(*folder, 1).center()));
  EXPECT_TRUE(host.Await("shown QFileDialog", 60s)) << "no folder dialog";
  EXPECT_TRUE(host.Await("active QFileDialog", 60s))
      << "the dialog never had the keys";
  const QImage dialog = testing::ScreenshotWhen(
      env_, "topbar-xvfb-folder.png", [&](const QImage& shot) {
        return ui::testing::PNGBytes(shot) != ui::testing::PNGBytes(rows);
      });
  ASSERT_FALSE(dialog.isNull());
  EXPECT_NE(ui::testing::PNGBytes(dialog), ui::testing::PNGBytes(rows))
      << "no dialog on the screen";
  ASSERT_TRUE(XDoTool({"key", "Escape"}));
  EXPECT_TRUE(host.Await("hidden QFileDialog", 60s)) << "the dialog stayed";
  const auto black = [&](const QImage& shot) {
    return ui::testing::CountColour(shot, rows.rect(), 0);
  };
  const QImage closed = testing::ScreenshotWhen(
      env_, "topbar-xvfb-folder-closed.png",
      [&](const QImage& shot) { return black(shot) == black(rows); });
  ASSERT_FALSE(closed.isNull());
  EXPECT_EQ(black(closed), black(rows)) << "the dialog stayed";
}

}  // namespace
}  // namespace brevane::views
