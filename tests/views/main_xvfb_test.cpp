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
  // A picture for people to look at, once the host rests after the line
  // last awaited.
  QImage Shot(testing::Host& host, const std::string& name) {
    EXPECT_TRUE(host.AwaitStill()) << name << ": the window never rested";
    return ui::testing::Screenshot(env_, "main-xvfb-" + name + ".png");
  }
  // A picture once it holds the condition.
  template <typename Holds>
  QImage ShotWhen(const std::string& name, Holds holds) {
    return testing::ScreenshotWhen(env_, "main-xvfb-" + name + ".png", holds);
  }
  bool Click(const std::pair<std::string, std::string>& at,
             const std::string& button = "1") {
    return XDoTool({"mousemove", "--window", window_, at.first, at.second}) &&
           XDoTool({"click", button});
  }
  // Shows the main window over the scanned tree at a size and waits for
  // its tree: the root's name and the chart area, or none after a failure.
  struct Shown {
    std::string root;
    QRect area;
  };
  std::optional<Shown> ShowMain(testing::Host& host, const std::string& size,
                                const std::string& appearance) {
    if (!host.Start({"main", "--root", tree_.string(), "--size", size,
                     "--appearance", appearance},
                    env_)) {
      ADD_FAILURE() << "the view host did not start";
      return std::nullopt;
    }
    const std::optional<std::string> ready = host.Await("ready ", 60s);
    if (!ready) {
      ADD_FAILURE() << "the window never showed";
      return std::nullopt;
    }
    window_ = ready->substr(6);
    const std::optional<std::string> tree = host.Await("tree /", 60s);
    if (!tree) {
      ADD_FAILURE() << "the scanned tree never came";
      return std::nullopt;
    }
    const std::optional<std::string> chart = host.Await("chart ");
    if (!chart) {
      ADD_FAILURE() << "no chart area reported";
      return std::nullopt;
    }
    return Shown{tree->substr(5), testing::ReportedRect(*chart, 1)};
  }

  std::string window_;
};

TEST_F(MainXvfbTest, TheWholeWindowDrivenByHand) {
  testing::Host host;
  const std::optional<Shown> shown = ShowMain(host, "1280x800", "light");
  ASSERT_TRUE(shown);
  const std::string root = shown->root;
  const QRect area = shown->area;
  const int left = area.x(), top = area.y();
  const int width = area.width(), height = area.height();
  const QImage whole = Shot(host, "window");
  ASSERT_FALSE(whole.isNull());

  // The forecast status button opens the popover.
  if (auto status = PointOf(host.Await("help Show the forecast", 5s))) {
    ASSERT_TRUE(Click(*status));
    EXPECT_TRUE(host.Await("forecast 1"));
    Shot(host, "forecast");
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
  Shot(host, "zoomed");
  const auto crumb = PointOf(host.Await("crumb tree "));
  ASSERT_TRUE(crumb) << "no crumb of the root";
  ASSERT_TRUE(Click(*crumb));
  EXPECT_TRUE(host.Await("focus " + root));
  Shot(host, "crumb");

  // The folder button shows the folder dialog; Escape closes it.
  if (auto folder = PointOf(host.Await("help Choose a folder", 5s))) {
    ASSERT_TRUE(Click(*folder));
    EXPECT_TRUE(host.Await("shown QFileDialog"));
    Shot(host, "folder-dialog");
    EXPECT_TRUE(host.Await("active QFileDialog", 60s))
        << "the dialog never had the keys";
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
  Shot(host, "menu");
  ASSERT_TRUE(XDoTool({"key", "Up"}));
  ASSERT_TRUE(XDoTool({"key", "Return"}));
  // The window presents the sheet before the host hears of the change.
  ASSERT_TRUE(host.Await("shown QDialog Explain", 60s));
  EXPECT_TRUE(host.Await("explain 1"));
  Shot(host, "explain");
  ASSERT_TRUE(XDoTool({"key", "Return"}));
  EXPECT_TRUE(host.Await("hidden QDialog"));
  EXPECT_TRUE(host.Await("explain 0"));
  Shot(host, "after-explain");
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
  const std::optional<Shown> shown = ShowMain(host, "1000x640", "dark");
  ASSERT_TRUE(shown);
  const auto& [root, area] = *shown;

  // A click on "big" zooms in and gives the chart the keys.
  const int rowY = area.y() + 24 + (area.height() - 24) * 3 / 8;
  ASSERT_TRUE(Click({std::to_string(area.x() + area.width() * 3 / 10),
                     std::to_string(rowY)}));
  ASSERT_TRUE(host.Await("focus big"));
  const QImage zoomed = ShotWhen("keys-zoomed", [&](const QImage& shot) {
    return AccentPixels(shot, area, true) >= 100;
  });
  ASSERT_FALSE(zoomed.isNull());
  EXPECT_GE(AccentPixels(zoomed, area, true), 100)
      << "the chart's focused item has no ring";

  ASSERT_TRUE(XDoTool({"key", "BackSpace"}));
  EXPECT_TRUE(host.Await("focus " + root)) << "Backspace did not go up";
  const QImage up = Shot(host, "keys-up");
  ASSERT_FALSE(up.isNull());
  const int ringsBefore = AccentPixels(up, area, false);

  ASSERT_TRUE(XDoTool({"key", "Tab"}));
  const QImage tabbed = ShotWhen("keys-tab", [&](const QImage& shot) {
    return AccentPixels(shot, area, false) >= ringsBefore + 100;
  });
  ASSERT_FALSE(tabbed.isNull());
  EXPECT_GE(AccentPixels(tabbed, area, false), ringsBefore + 100)
      << "Tab moved the focus to a control without a visible ring";
}

}  // namespace
}  // namespace brevane::views
