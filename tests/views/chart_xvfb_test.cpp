// The chart in a real window over the real engine: a small tree scanned
// into a store of the test's own, shown by the view host on an X server of
// the test's own, driven with xdotool (hover, click, keys, right-click)
// and photographed after each step.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/chart/plot_paint.h"
#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"
#include "proc/runner.h"
#include "scanned_tree_xvfb.h"

namespace brevane::views {
namespace {

using namespace std::chrono_literals;

class ChartXvfbTest : public testing::ScannedTreeXvfbTest {
 protected:
  // Starts the chart and waits for its first tree; returns the root's
  // name, empty when the host failed. Without a root folder it shows the
  // whole disk.
  std::string Show(testing::Host& host, const std::string& mode,
                   bool disk = false) {
    std::vector<std::string> args{"chart"};
    if (disk) {
      args.push_back("--disk");
    } else {
      args.insert(args.end(), {"--root", tree_.string()});
    }
    args.insert(args.end(),
                {"--mode", mode, "--size", "960x600", "--appearance", "light"});
    if (!host.Start(args, env_)) {
      return "";
    }
    const std::optional<std::string> ready = host.Await("ready ", 60s);
    if (!ready) return "";
    window_ = ready->substr(6);
    const std::optional<std::string> tree = host.Await("tree /", 60s);
    return tree ? tree->substr(5) : "";
  }

  std::string window_;
};

// Where the flame chart of the tree lays its rows at 960 x 600: the ruler
// takes 24 points and four rows share the rest, 144 each; the second row
// splits 190 MB of "big" from 30 MB of "small" (big ends near x 829).
constexpr int kRowTop = 24 + 144, kRowBottom = 24 + 2 * 144;
const std::string kBigX = "300", kSmallX = "900", kRowY = "240";

QRgb Token(const kit::RGB& rgb) { return ui::Colour(rgb).rgb() & 0xFFFFFF; }

// Pixels of the chart in the depth colour of the level.
int DepthPixels(const QImage& shot, std::size_t level) {
  return ui::testing::CountColour(shot, QRect(0, 0, 960, 600),
                                  Token(kit::PlotPaint::palette().size[level]));
}

TEST_F(ChartXvfbTest, HoverClickKeysAndMenuOnARealTree) {
  testing::Host host;
  const std::string root = Show(host, "flame");
  ASSERT_FALSE(root.empty()) << "the chart never showed the scanned tree";
  // The dark palette's depth colour under a light application palette.
  const kit::Tokens::Palette& dark = kit::PlotPaint::palette();
  const QImage rest = testing::ScreenshotWhen(
      env_, "chart-xvfb-flame.png", [&](const QImage& shot) {
        return (shot.pixel(300, kRowBottom - 10) & 0xFFFFFF) ==
               Token(dark.size[1]);
      });
  ASSERT_FALSE(rest.isNull());
  EXPECT_EQ(rest.pixel(300, kRowBottom - 10) & 0xFFFFFF, Token(dark.size[1]));

  ASSERT_TRUE(XDoTool({"mousemove", "--window", window_, kBigX, kRowY}));
  EXPECT_TRUE(host.Await("hover big"));
  const QImage hovered = testing::ScreenshotWhen(
      env_, "chart-xvfb-flame-hover.png", [&](const QImage& shot) {
        return (shot.pixel(300, kRowTop - 2) & 0xFFFFFF) == Token(dark.ink);
      });
  // The hover enlarges the folder by 2 on each side and outlines it in ink.
  EXPECT_EQ(hovered.pixel(300, kRowTop - 2) & 0xFFFFFF, Token(dark.ink));

  ASSERT_TRUE(XDoTool({"click", "1"}));
  EXPECT_TRUE(host.Await("focus big")) << "a click zooms into the folder";
  EXPECT_TRUE(host.AwaitStill()) << "the zoom never came to rest";
  ui::testing::Screenshot(env_, "chart-xvfb-flame-zoomed.png");
  ASSERT_TRUE(XDoTool({"key", "Escape"}));
  EXPECT_TRUE(host.Await("focus " + root)) << "escape zooms out";
  EXPECT_TRUE(host.AwaitStill()) << "the zoom out never came to rest";
  // Zooming out leaves the keyboard cursor on the folder it came from;
  // Down steps onto its largest child, Right onto that one's sibling.
  ASSERT_TRUE(XDoTool({"key", "Down"}));
  EXPECT_TRUE(host.Await("cursor inner"));
  ASSERT_TRUE(XDoTool({"key", "Right"}));
  EXPECT_TRUE(host.Await("cursor b.bin"));

  ASSERT_TRUE(XDoTool({"mousemove", "--window", window_, kSmallX, kRowY}));
  EXPECT_TRUE(host.Await("hover small"));
  EXPECT_TRUE(host.AwaitStill()) << "the hover never came to rest";
  ASSERT_TRUE(XDoTool({"click", "3"}));
  EXPECT_TRUE(host.Await("menu 5")) << "reveal, copy, terminal, -, explain";
  EXPECT_TRUE(host.AwaitStill());
  ui::testing::Screenshot(env_, "chart-xvfb-flame-menu.png");
  ASSERT_TRUE(XDoTool({"key", "Escape"}));
}

TEST_F(ChartXvfbTest, RingsAndBlocksDrawTheSameTree) {
  for (const std::string mode : {"rings", "blocks"}) {
    SCOPED_TRACE(mode);
    testing::Host host;
    ASSERT_FALSE(Show(host, mode).empty());
    const QImage shot = testing::ScreenshotWhen(
        env_, "chart-xvfb-" + mode + ".png",
        [](const QImage& s) { return DepthPixels(s, 1) > 2000; });
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(DepthPixels(shot, 1), 2000)
        << "the folders below the root are drawn in their depth colour";
  }
}

// The whole disk: the volume with the scanned folder, free and
// unaccounted space (and the system where the engine finds one), as the
// agent's tick leaves the store (no scheduled scans: without that setting
// the tick scans the default roots).
TEST_F(ChartXvfbTest, DiskViewAfterAnAgentTick) {
  // A roomy disk, so the tick warns of nothing (a warning needs a session
  // bus) however full this machine's disk is.
  std::erase_if(env_, [](const std::string& var) {
    return var.starts_with("BREVANE_FAKE_DATA_VOLUME=");
  });
  env_.push_back(
      "BREVANE_FAKE_DATA_VOLUME=1000000000000,800000000000,"
      "800000000000");
  ASSERT_TRUE(Engine({"config", "set", "scan-every", "manual"}));
  ASSERT_TRUE(Engine({"agent", "tick"}));
  for (const std::string mode : {"blocks", "flame"}) {
    SCOPED_TRACE(mode);
    testing::Host host;
    const std::string volume = Show(host, mode, true);
    ASSERT_FALSE(volume.empty()) << "the disk view never showed";
    // What the disk holds differs from machine to machine; the volume's
    // own fill shows in both modes (behind free space in blocks).
    const QImage shot = testing::ScreenshotWhen(
        env_, "chart-xvfb-disk-" + mode + ".png",
        [](const QImage& s) { return DepthPixels(s, 0) > 2000; });
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(DepthPixels(shot, 0), 2000);
    if (mode != "flame") continue;
    // The volume's parts fill the second row from edge to edge: any point
    // of it hovers one of them and shows its note.
    ASSERT_TRUE(XDoTool({"mousemove", "--window", window_, "480", "200"}));
    // Entering the window may first report no hover.
    std::optional<std::string> hover = host.Await("hover ");
    while (hover && *hover == "hover ") hover = host.Await("hover ");
    EXPECT_TRUE(hover.has_value()) << "a named part of the disk";
    EXPECT_TRUE(host.AwaitStill()) << "the hover never came to rest";
    ui::testing::Screenshot(env_, "chart-xvfb-disk-flame-hover.png");
  }
}

}  // namespace
}  // namespace brevane::views
