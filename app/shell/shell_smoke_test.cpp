// The app in a real window: an X server of the test's own (Xvfb) with
// trayer as the tray host, the built app started as a user would, found by
// its title with xdotool, the screen taken as a picture; a click on the
// tray pig opens the panel while one engine serves the app; then a second
// launch, which must hand over to the first and exit.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "app/chart/tokens.h"
#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"
#include "files/temp_dir_for_test.h"
#include "proc/runner.h"
#include "proc/spawn.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The children of the process that run the engine as a server.
int ServingEngines(pid_t parent) {
  int count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    pid_t ppid = 0;
    if (!(stat >> pid >> comm >> state >> ppid) || ppid != parent) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmdline)),
                           std::istreambuf_iterator<char>());
    if (args.find(std::string("serve\0--stdio", 13)) != std::string::npos)
      ++count;
  }
  return count;
}

TEST(ShellSmokeTest, WindowTrayAndOneInstanceUnderXvfb) {
  for (const char* tool : {"Xvfb", "xdotool", "import", "trayer"}) {
    if (!proc::LookPath(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  files::testing::TempDir home;
  testing::Child xvfb;
  const std::string display = testing::StartXvfb(xvfb, "1280x800x24");
  ASSERT_FALSE(display.empty()) << "Xvfb named no display";
  const std::vector<std::string> env = testing::AppEnvOnDisplay(
      display, home.path(), {"BREVANE_FAKE_BADGE=critical"});

  testing::Child trayer;
  ASSERT_TRUE(testing::StartTrayer(trayer, env));
  testing::Child app;
  const Status started = testing::StartChild(app, {BREVANE_APP}, env);
  ASSERT_TRUE(started) << started.error().message();

  Result<std::string> window = testing::AwaitWindow(env, "Brevane", 60s);
  ASSERT_TRUE(window.has_value()) << window.error().message();
  EXPECT_FALSE(window->empty());

  // The tray pig with its red dot shows in trayer's strip at the top right.
  // A bare X server has no window manager: the window sits at the top left
  // without a frame, most of it the dark ground and the chart area's
  // surface. The window is mapped before its first paint, so both are
  // awaited.
  const QRgb red = qRgb(0xFF, 0x3B, 0x30);
  const QRect tray(1280 - 200, 0, 200, 40);
  const QRect shown(0, 0, 1000, 640);
  const auto dark = [&](const QImage& image) {
    return testing::CountColour(image, shown,
                                Colour(kit::Tokens::dark.bg).rgb()) +
           testing::CountColour(image, shown,
                                Colour(kit::Tokens::dark.surface).rgb());
  };
  QImage screen;
  // A minute at least: a sanitised app on a busy machine is slow to show.
  for (int i = 0; i < 240; ++i) {
    screen = testing::Screenshot(env, "shell-xvfb.png");
    if (!screen.isNull() && testing::CountColour(screen, tray, red) > 0 &&
        dark(screen) > 1000 * 640 / 2) {
      break;
    }
    std::this_thread::sleep_for(250ms);
  }
  ASSERT_FALSE(screen.isNull());
  EXPECT_GT(testing::CountColour(screen, tray, red), 0)
      << "no tray pig with its dot";
  EXPECT_GT(dark(screen), 1000 * 640 / 2);

  // A click on the tray pig opens the panel, on the same model: the app
  // runs one engine to serve it.
  std::optional<QPoint> pig;
  for (int y = tray.top(); y <= tray.bottom() && !pig; ++y)
    for (int x = tray.left(); x <= tray.right() && !pig; ++x)
      if (screen.pixel(x, y) == red) pig = QPoint(x - 4, y + 4);
  ASSERT_TRUE(pig.has_value());
  proc::RunSpec click;
  click.argv = {"xdotool",
                "mousemove",
                std::to_string(pig->x()),
                std::to_string(pig->y()),
                "click",
                "1"};
  click.env = env;
  click.limit = 30s;
  ASSERT_TRUE(proc::Output(click).has_value());
  EXPECT_TRUE(testing::AwaitWindow(env, "Brevane Panel", 60s).has_value())
      << "no panel after the click";
  testing::Screenshot(env, "shell-xvfb-panel.png");
  EXPECT_EQ(ServingEngines(app.pid), 1);

  // Ctrl+, in the main window opens the Settings window (the panel, which
  // holds the keys while it shows, put away first).
  const auto keys = [&](std::vector<std::string> args) {
    proc::RunSpec run;
    run.argv = {"xdotool"};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.env = env;
    run.limit = 30s;
    return proc::Output(run).has_value();
  };
  ASSERT_TRUE(keys({"key", "Escape"}));
  ASSERT_TRUE(keys({"windowfocus", "--sync", *window}));
  ASSERT_TRUE(keys({"key", "ctrl+comma"}));
  EXPECT_TRUE(testing::AwaitWindow(env, "Brevane Settings", 60s).has_value())
      << "no Settings window after Ctrl+,";
  testing::Screenshot(env, "shell-xvfb-settings.png");

  // A second launch hands over to the first and exits 0; the first runs on.
  proc::RunSpec second;
  second.argv = {BREVANE_APP};
  second.env = env;
  second.limit = 60s;
  Result<proc::RunResult> handed = proc::Run(second);
  ASSERT_TRUE(handed.has_value()) << handed.error().message();
  EXPECT_TRUE(handed->exited && handed->code == 0)
      << handed->err << " (timed out: " << handed->timed_out << ")";
  EXPECT_EQ(::kill(app.pid, 0), 0) << "the first app has gone";
  EXPECT_TRUE(testing::AwaitWindow(env, "Brevane", 60s).has_value());
}

}  // namespace
}  // namespace brevane::ui
