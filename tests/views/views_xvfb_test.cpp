// Views in a real window: an X server of the test's own (Xvfb, which picks
// its display and writes it back through -displayfd), the view host shown
// on it and activated (there is no window manager), xdotool moving,
// clicking, right-clicking and typing, and screenshots of the screen.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/entry/test_support.h"
#include "app/ui/style/theme.h"
#include "view_host_process.h"

namespace brevane::views {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Host;

using ViewsXvfbTest = testing::XvfbHostTest;

TEST_F(ViewsXvfbTest, PointerClicksMenuAndKeysReachTheActiveWindow) {
  const fs::path shot = ui::testing::RenderDir() / "view-host-input-shot.png";
  Host host;
  // A light application palette: the view keeps the window's dark theme.
  ASSERT_TRUE(host.Start({"input", "--size", "640x400", "--appearance", "light",
                          "--shot", shot.string()},
                         env_));
  const std::optional<std::string> ready = host.Await("ready ", 60s);
  ASSERT_TRUE(ready.has_value()) << "the host never showed an active window";
  const std::string window = ready->substr(6);

  ASSERT_TRUE(XDoTool({"mousemove", "--window", window, "100", "120"}));
  EXPECT_TRUE(host.Await("move 100 120"));
  ASSERT_TRUE(XDoTool({"click", "1"}));
  EXPECT_TRUE(host.Await("press 1 100 120"));
  ASSERT_TRUE(XDoTool({"click", "3"}));
  EXPECT_TRUE(host.Await("menu 100 120"));
  // Keys reach the window only once it holds the keyboard.
  ASSERT_TRUE(XDoTool({"key", "Escape"}));
  EXPECT_TRUE(host.Await("key Esc"));
  ASSERT_TRUE(XDoTool({"key", "ctrl+e"}));
  EXPECT_TRUE(host.Await("key Ctrl+E"));
  ASSERT_TRUE(XDoTool({"mousemove", "900", "700"}));
  EXPECT_TRUE(host.Await("leave"));

  const QRgb background = ui::Theme::background().rgb();
  const QRgb ink = ui::Theme::text().rgb();
  // No window manager: the window sits at the top left without a frame.
  const auto backgroundPixels = [&](const QImage& picture) {
    return ui::testing::CountColour(picture, QRect(0, 0, 640, 400), background);
  };
  const auto symbolPixels = [&](const QImage& picture) {
    return ui::testing::CountColour(picture, QRect(270, 160, 100, 80), ink);
  };
  const QImage screen = testing::ScreenshotWhen(
      env_, "view-host-input-xvfb.png", [&](const QImage& picture) {
        return backgroundPixels(picture) > 640 * 400 * 9 / 10 &&
               symbolPixels(picture) > 100;
      });
  ASSERT_FALSE(screen.isNull());
  EXPECT_GT(backgroundPixels(screen), 640 * 400 * 9 / 10);
  EXPECT_GT(symbolPixels(screen), 100) << "no drive symbol in the middle";
  const QImage own(QString::fromStdString(shot.string()));
  ASSERT_EQ(own.size(), QSize(640, 400));
  EXPECT_EQ(own.pixel(10, 10) & 0xFFFFFF, background & 0xFFFFFF);
  EXPECT_EQ(ui::testing::CountColour(own, own.rect(), ink),
            ui::testing::CountColour(screen, QRect(0, 0, 640, 400), ink))
      << "the window's own picture differs from the screen's";
}

}  // namespace
}  // namespace brevane::views
