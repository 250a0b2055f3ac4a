// The whole main window in a real window over the real engine: a small
// tree scanned into a store of the test's own, shown by the view host on
// an X server of the test's own and driven with xdotool: the forecast
// status button, a zoom and a crumb back, the folder button's dialog
// (Escape closes it) and the chart's "Explain…" with the sheet closed by
// Return. A screenshot after each step. And the keys alone: where the
// focus is, and Backspace up a level.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/entry/test_support.h"
#include "proc/runner.h"
#include "scanned_tree_xvfb.h"

namespace brevane::views {
namespace {

using namespace std::chrono_literals;

// "WORDS... X Y": the two numbers at the end of a report line.
std::optional<std::pair<std::string, std::string>> PointOf(
    const std::optional<std::string>& line) {
  if (!line) return std::nullopt;
  std::istringstream in(*line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.size() < 3) return std::nullopt;
  return std::pair(words[words.size() - 2], words.back());
}

class MainXvfbTest : public testing::ScannedTreeXvfbTest {
 protected:
  // Lets a morph run out before a picture is taken.
  static void Settle() { std::this_thread::sleep_for(700ms); }
  QImage Shot(const std::string& name) {
    Settle();
    return ui::testing::Screenshot(env_, "main-xvfb-" + name + ".png");
  }
  bool Click(const std::pair<std::string, std::string>& at,
             const std::string& button = "1") {
    return XDoTool({"mousemove", "--window", window_, at.first, at.second}) &&
           XDoTool({"click", button});
  }

  std::string window_;
};

TEST_F(MainXvfbTest, TheWholeWindowDrivenByHand) {
  testing::Host host;
  ASSERT_TRUE(host.Start({"main", "--root", tree_.string(), "--size",
                          "1280x800", "--appearance", "light"},
                         env_));
  const std::optional<std::string> ready = host.Await("ready ", 60s);
  ASSERT_TRUE(ready) << "the window never showed";
  window_ = ready->substr(6);
  const std::optional<std::string> tree = host.Await("tree /", 60s);
  ASSERT_TRUE(tree) << "the scanned tree never came";
  const std::string root = tree->substr(5);
  const std::optional<std::string> chart = host.Await("chart ");
  ASSERT_TRUE(chart);
  const QRect area = testing::ReportedRect(*chart, 1);
  const int left = area.x(), top = area.y();
  const int width = area.width(), height = area.height();
  const QImage whole = Shot("window");
  ASSERT_FALSE(whole.isNull());

  // The forecast status button opens the popover.
  if (auto status = PointOf(host.Await("help Show the forecast", 5s))) {
    ASSERT_TRUE(Click(*status));
    EXPECT_TRUE(host.Await("forecast 1"));
    Shot("forecast");
    ASSERT_TRUE(XDoTool({"key", "Escape"}));
    EXPECT_TRUE(host.Await("forecast 0"));
  } else {
    ADD_FAILURE() << "no forecast status button in the top bar";
  }

  // A click on "big" (the second of four rows, left part) zooms in; the
  // root's crumb goes back.
  const int rowY = top + 24 + (height - 24) * 3 / 8;
  ASSERT_TRUE(
      Click({std::to_string(left + width * 3 / 10), std::to_string(rowY)}));
  ASSERT_TRUE(host.Await("focus big"));
  Shot("zoomed");
  const auto crumb = PointOf(host.Await("crumb tree "));
  ASSERT_TRUE(crumb) << "no crumb of the root";
  ASSERT_TRUE(Click(*crumb));
  EXPECT_TRUE(host.Await("focus " + root));
  Shot("crumb");

  // The folder button shows the folder dialog; Escape closes it.
  if (auto folder = PointOf(host.Await("help Choose a folder", 5s))) {
    ASSERT_TRUE(Click(*folder));
    EXPECT_TRUE(host.Await("shown QFileDialog"));
    Shot("folder-dialog");
    ASSERT_TRUE(XDoTool({"key", "Escape"}));
    EXPECT_TRUE(host.Await("hidden QFileDialog"));
  } else {
    ADD_FAILURE() << "no folder button in the top bar";
  }

  // Right-click the chart, "Explain…" (the menu's last item), Return: the
  // sheet shows; Return again closes it.
  ASSERT_TRUE(Click(
      {std::to_string(left + width * 3 / 10), std::to_string(rowY)}, "3"));
  ASSERT_TRUE(host.Await("shown QMenu"));
  Shot("menu");
  ASSERT_TRUE(XDoTool({"key", "Up"}));
  ASSERT_TRUE(XDoTool({"key", "Return"}));
  // The window presents the sheet before the host hears of the change.
  ASSERT_TRUE(host.Await("shown QDialog Explain", 60s));
  EXPECT_TRUE(host.Await("explain 1"));
  Shot("explain");
  ASSERT_TRUE(XDoTool({"key", "Return"}));
  EXPECT_TRUE(host.Await("hidden QDialog"));
  EXPECT_TRUE(host.Await("explain 0"));
  Shot("after-explain");
}

// Pixels in the accent colour, inside the rectangle or outside it.
int AccentPixels(const QImage& image, const QRect& area, bool inside) {
  const QRgb accent = qRgb(0xFF, 0x5A, 0x1F);
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (area.contains(x, y) == inside &&
          (image.pixel(x, y) & 0xFFFFFF) == (accent & 0xFFFFFF)) {
        ++count;
      }
    }
  }
  return count;
}

// By keys alone: the chart rings the item its keys act on, Backspace goes
// up a level as Escape does, and Tab rings the control it moves to.
TEST_F(MainXvfbTest, KeysShowWhereTheFocusIsAndBackspaceGoesUp) {
  testing::Host host;
  ASSERT_TRUE(host.Start({"main", "--root", tree_.string(), "--size",
                          "1000x640", "--appearance", "dark"},
                         env_));
  const std::optional<std::string> ready = host.Await("ready ", 60s);
  ASSERT_TRUE(ready) << "the window never showed";
  window_ = ready->substr(6);
  const std::optional<std::string> tree = host.Await("tree /", 60s);
  ASSERT_TRUE(tree) << "the scanned tree never came";
  const std::string root = tree->substr(5);
  const std::optional<std::string> chart = host.Await("chart ");
  ASSERT_TRUE(chart);
  const QRect area = testing::ReportedRect(*chart, 1);

  // A click on "big" zooms in and gives the chart the keys.
  const int rowY = area.y() + 24 + (area.height() - 24) * 3 / 8;
  ASSERT_TRUE(Click({std::to_string(area.x() + area.width() * 3 / 10),
                     std::to_string(rowY)}));
  ASSERT_TRUE(host.Await("focus big"));
  const QImage zoomed = Shot("keys-zoomed");
  ASSERT_FALSE(zoomed.isNull());
  EXPECT_GE(AccentPixels(zoomed, area, true), 100)
      << "the chart's focused item has no ring";

  ASSERT_TRUE(XDoTool({"key", "BackSpace"}));
  EXPECT_TRUE(host.Await("focus " + root)) << "Backspace did not go up";
  const QImage up = Shot("keys-up");

  ASSERT_TRUE(XDoTool({"key", "Tab"}));
  const QImage tabbed = Shot("keys-tab");
  ASSERT_FALSE(tabbed.isNull());
  EXPECT_GE(AccentPixels(tabbed, area, false),
            AccentPixels(up, area, false) + 100)
      << "Tab moved the focus to a control without a visible ring";
}

}  // namespace
}  // namespace brevane::views
