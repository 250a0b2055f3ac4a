// The history views in a real window over the engine's history fixture
// (six saved scans of one root, daily totals between them): the bracket
// keys step and compare, a text field keeps the bracket typed into it, a
// drag of the shown handle scrubs back and "Back to now" returns.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "app/chart/plot_paint.h"
#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/theme.h"
#include "view_host_process.h"

namespace brevane::views {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Host;

constexpr char kHistoryFixtureNow[] = "2026-12-10T12:00:00Z";

struct HistoryLine {
  int compare = -1;
  int showing = -1;
};

std::optional<HistoryLine> ParseHistory(
    const std::optional<std::string>& line) {
  if (!line) return std::nullopt;
  std::istringstream in(line->substr(std::string("history ").size()));
  HistoryLine out;
  if (!(in >> out.compare >> out.showing)) return std::nullopt;
  return out;
}

class HistoryXvfbTest : public testing::XvfbHostTest {
 protected:
  void SetUp() override {
    testing::XvfbHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    char pattern[] = "/tmp/brevane-history-xvfb-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    store_ = pattern;
    env_.push_back("BREVANE_HOME=" + store_.string());
    env_.push_back(std::string("BREVANE_FAKE_NOW=") + kHistoryFixtureNow);
    proc::RunSpec fixture;
    fixture.argv = {BREVANE_BINARY, "query", "fixture",
                    "--history",    "--now", kHistoryFixtureNow};
    fixture.env = env_;
    fixture.limit = 60s;
    ASSERT_TRUE(proc::Output(fixture).has_value()) << "no fixture store";
  }
  void TearDown() override {
    if (!store_.empty()) fs::remove_all(store_);
  }

  // The next history report; none within the limit.
  std::optional<HistoryLine> Next(Host& host,
                                  std::chrono::milliseconds limit = 20s) {
    return ParseHistory(host.Await("history ", limit));
  }

  fs::path store_;
};

TEST_F(HistoryXvfbTest, KeysDragsAndBackToNowOnTheFixtureHistory) {
  Host host;
  ASSERT_TRUE(host.Start(
      {"history", "--root", "/Users/jorvin", "--size", "1000x640"}, env_));
  ASSERT_TRUE(host.Await("ready ", 60s)) << "no active window";
  const std::optional<HistoryLine> start = Next(host, 60s);
  ASSERT_TRUE(start) << "the fixture's history never loaded";
  ASSERT_LT(start->compare, start->showing);
  ASSERT_TRUE(ui::testing::Screenshot(env_, "history-xvfb-now.png").width());

  // "[" and "]" step the shown scan; Shift+[ and Shift+] ("{" and "}")
  // the compared one.
  struct Step {
    const char* key;
    int compare, showing;  // change against the start
    const char* shot;
  };
  const Step steps[] = {
      {"bracketleft", 0, -1, "history-xvfb-earlier.png"},
      {"bracketright", 0, 0, "history-xvfb-later.png"},
      {"shift+bracketleft", -1, 0, "history-xvfb-compare-earlier.png"},
      {"shift+bracketright", 0, 0, "history-xvfb-compare-later.png"},
  };
  std::optional<std::string> handles;
  for (const Step& step : steps) {
    ASSERT_TRUE(XDoTool({"key", step.key}));
    const std::optional<HistoryLine> now = Next(host);
    handles = host.Await("handles ", 5s);
    ASSERT_TRUE(now) << step.key << " changed nothing";
    EXPECT_EQ(now->compare, start->compare + step.compare) << step.key;
    EXPECT_EQ(now->showing, start->showing + step.showing) << step.key;
    EXPECT_TRUE(ui::testing::Screenshot(env_, step.shot).width()) << step.key;
  }

  // Into the text field: the bracket is typed, the history stays.
  ASSERT_TRUE(XDoTool({"mousemove", "100", "32", "click", "1"}));
  ASSERT_TRUE(XDoTool({"key", "bracketleft"}));
  EXPECT_TRUE(host.Await("field [")) << "the field did not take the bracket";
  EXPECT_FALSE(Next(host, 1s)) << "the history moved while typing";

  // A drag of the shown handle (at now, on the right) to the left.
  ASSERT_TRUE(handles) << "no report of where the handles are";
  std::istringstream in(handles->substr(8));
  int compareX = 0, shownX = 0, y = 0;
  ASSERT_TRUE(in >> compareX >> shownX >> y);
  const int target = (compareX + shownX) / 2 + (shownX - compareX) / 4;
  ASSERT_TRUE(XDoTool({"mousemove", std::to_string(shownX), std::to_string(y),
                       "mousedown", "1"}));
  for (int x = shownX; x >= target; x -= 20) {
    ASSERT_TRUE(XDoTool({"mousemove", std::to_string(x), std::to_string(y)}));
  }
  ASSERT_TRUE(XDoTool({"mouseup", "1"}));
  std::optional<std::string> chip;
  std::optional<HistoryLine> dragged;
  for (std::optional<HistoryLine> line; (line = Next(host, 10s));) {
    dragged = line;
    if (line->showing < start->showing) break;
  }
  ASSERT_TRUE(dragged && dragged->showing < start->showing)
      << "the drag left the shown scan at now";
  chip = host.Await("chip ", 10s);
  ASSERT_TRUE(chip) << "no viewing chip in the past";
  ASSERT_TRUE(
      ui::testing::Screenshot(env_, "history-xvfb-dragged.png").width());

  std::istringstream at(chip->substr(5));
  int chipX = 0, chipY = 0;
  ASSERT_TRUE(at >> chipX >> chipY);
  ASSERT_TRUE(XDoTool({"mousemove", std::to_string(chipX),
                       std::to_string(chipY), "click", "1"}));
  std::optional<HistoryLine> back;
  for (std::optional<HistoryLine> line; (line = Next(host, 10s));) {
    back = line;
    if (line->showing == start->showing) break;
  }
  ASSERT_TRUE(back);
  EXPECT_EQ(back->showing, start->showing) << "Back to now";
  EXPECT_EQ(back->compare, start->compare) << "the compared stop remembered";
  EXPECT_TRUE(ui::testing::Screenshot(env_, "history-xvfb-back.png").width());
}

// The host's own picture (--shot) of a view that fills itself from the
// engine is taken once the chart shows the fixture's tree, not before.
TEST_F(HistoryXvfbTest, ShotsShowTheFilledChart) {
  const QRgb depth =
      ui::Colour(kit::PlotPaint::palette().size[1]).rgb() & 0xFFFFFF;
  for (const std::string view : {"scan", "history"}) {
    SCOPED_TRACE(view);
    const fs::path shot =
        ui::testing::RenderDir() / ("view-host-" + view + "-shot.png");
    fs::remove(shot);
    Host host;
    ASSERT_TRUE(host.Start({view, "--root", "/Users/jorvin", "--size",
                            "1000x640", "--shot", shot.string()},
                           env_));
    ASSERT_TRUE(host.Await("ready ", 120s)) << "no active window";
    const QImage own(QString::fromStdString(shot.string()));
    ASSERT_EQ(own.size(), QSize(1000, 640));
    EXPECT_GT(ui::testing::CountColour(own, own.rect(), depth), 2000)
        << "the folders below the root are drawn in their depth colour";
  }
}

}  // namespace
}  // namespace brevane::views
