// The forecast popover in a real window over the real engine: a fixture
// store with a month of history, the popover opened under its button,
// the pointer over the history showing the readout, and a click on "7 d"
// loading that window's series from the engine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <filesystem>
#include <sstream>

#include "app/chart/tokens.h"
#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"
#include "proc/runner.h"
#include "view_host_process.h"

namespace brevane::views {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both the fixture's history and the clock the host runs under take this instant, so the history
// ends at the "now" the popover sees, whatever the machine's date.
constexpr char kFixtureNow[] = "2026-12-10T12:00:00Z";

// SetUp writes the fixture store, then starts the X server, then builds env_ from both, since env_
// needs the store's paths and the display's name.
class ForecastXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (!proc::LookPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    // mkdtemp fills in the X's in place, so this must be a writable array; dir_ is set only once
    // the folder exists.
    char dir[] = "/tmp/brevane-forecast-xvfb-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    fs::create_directories(dir_ / "store");
    fs::create_directories(dir_ / "home");
    const std::vector<std::string> store{
        "BREVANE_HOME=" + (dir_ / "store").string(),
        "HOME=" + (dir_ / "home").string(),
        std::string("BREVANE_FAKE_NOW=") + kFixtureNow};
    proc::RunSpec fixture;
    fixture.argv = {BREVANE_BINARY, "query", "fixture",
                    "--history",    "--now", kFixtureNow};
    fixture.env = ui::testing::EnvWithout({}, store);
    fixture.limit = 120s;
    ASSERT_TRUE(proc::Output(fixture).has_value());
    const std::string display = ui::testing::StartXvfb(xvfb_, "1280x800x24");
    ASSERT_FALSE(display.empty()) << "Xvfb named no display";
    std::vector<std::string> extra{
        "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
        "ASAN_OPTIONS=detect_leaks=0",
        std::string("BREVANE_BIN=") + BREVANE_BINARY};
    extra.insert(extra.end(), store.begin(), store.end());
    // Every variable set in extra is also named for removal, so no inherited value competes with
    // it. WAYLAND_DISPLAY and BREVANE_FORECAST_FIXTURE are named without a replacement.
    env_ = ui::testing::EnvWithout(
        {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "ASAN_OPTIONS",
         "BREVANE_HOME", "HOME", "BREVANE_FAKE_NOW", "BREVANE_BIN",
         "BREVANE_FORECAST_FIXTURE"},
        extra);
  }
  void TearDown() override {
    xvfb_.End();
    std::error_code ec;
    // GoogleTest calls TearDown after a skipped or failed SetUp too, when dir_ may still be empty.
    // The error code keeps a failed removal from throwing.
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  bool XDoTool(std::vector<std::string> args) {
    return testing::RunXDoTool(env_, std::move(args));
  }

  ui::testing::Child xvfb_;
  fs::path dir_;
  // Shared by the host, xdotool and the screenshots, so that all of them reach the same display.
  std::vector<std::string> env_;
};

TEST_F(ForecastXvfbTest, HoverShowsTheReadoutAndSevenDaysReloads) {
  testing::Host host;
  ASSERT_TRUE(host.Start({"forecast", "--size", "760x560"}, env_));
  ASSERT_TRUE(host.Await("ready ", 60s)) << "no active window";
  const auto series = host.Await("series ", 60s);
  ASSERT_TRUE(series.has_value()) << "the engine sent no series";
  EXPECT_TRUE(series->starts_with("series 24h ")) << *series;
  const auto card = host.Await("card ");
  const auto chart = host.Await("chart ");
  ASSERT_TRUE(card && chart);
  std::optional<QRect> sevenDays;
  // Reads four picker lines and keeps the box of "7 d". If none of them matches, sevenDays stays
  // empty and the assertion below stops the test before it is dereferenced.
  for (int i = 0; i < 4; ++i) {
    const auto picker = host.Await("picker ");
    ASSERT_TRUE(picker.has_value());
    if (picker->starts_with("picker 7 d "))
      sevenDays = testing::ReportedRect(*picker, 4);
  }
  ASSERT_TRUE(sevenDays.has_value());
  const QRect plot = testing::ReportedRect(*chart, 1);
  const QRect cardBox = testing::ReportedRect(*card, 1);

  // Over the history, a quarter of the way in: the readout's box.
  const QPoint over(plot.left() + plot.width() / 4, plot.center().y());
  // No --window is given, so xdotool takes these as screen coordinates. The reported boxes serve
  // unchanged both here and as pixel areas of the screenshots.
  ASSERT_TRUE(XDoTool(
      {"mousemove", std::to_string(over.x()), std::to_string(over.y())}));
  const QRgb bg = ui::Colour(kit::Tokens::dark.bg).rgb();
  // The readout's box is filled with bg at the top of the plot.
  const auto readout = [&](const QImage& shot) {
    // The area is 120 x 50, or 6000 pixels, centred on the pointer; the threshold of 500 below is
    // a twelfth of it.
    return ui::testing::CountColour(
        shot, QRect(over.x() - 60, plot.top(), 120, 50), bg);
  };
  const auto cardSurface = [&](const QImage& shot) {
    return ui::testing::CountColour(
        shot, cardBox, ui::Colour(kit::Tokens::dark.surface).rgb());
  };
  // A third of the card's area, as the plot and text cover part of its surface: a 600 x 400 card
  // would need more than 80000 pixels.
  const int cardPart = cardBox.width() * cardBox.height() / 3;
  const QImage hover = testing::ScreenshotWhen(
      env_, "forecast-xvfb-hover.png", [&](const QImage& shot) {
        return readout(shot) > 500 && cardSurface(shot) > cardPart;
      });
  ASSERT_FALSE(hover.isNull());
  EXPECT_GT(readout(hover), 500) << "no readout under the pointer";
  EXPECT_GT(cardSurface(hover), cardPart);

  const QPoint click = sevenDays->center();
  ASSERT_TRUE(XDoTool(
      {"mousemove", std::to_string(click.x()), std::to_string(click.y())}));
  // The click carries no position and lands where the pointer is, so the move has to come first.
  ASSERT_TRUE(XDoTool({"click", "1"}));
  // Waiting for the bare prefix lets a series of the wrong window fail the next check with its
  // line printed.
  const auto reloaded = host.Await("series ", 60s);
  ASSERT_TRUE(reloaded.has_value()) << "no series after the click";
  EXPECT_TRUE(reloaded->starts_with("series 7d ")) << *reloaded;
  // The card laid out again over the week's series.
  EXPECT_TRUE(host.Await("card ", 60s));
  EXPECT_FALSE(ui::testing::Screenshot(env_, "forecast-xvfb-7d.png").isNull());
}

}  // namespace
}  // namespace brevane::views
