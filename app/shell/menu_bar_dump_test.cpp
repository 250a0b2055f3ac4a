// The menu-bar dump: its line, and the app writing it under an X server of
// the test's own, with and without a tray host and with the icon turned
// off.
#include "app/shell/menu_bar_dump.h"

#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/entry/test_support.h"
#include "files/temp_dir_for_test.h"
#include "proc/spawn.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Covers the three shapes of the line: hosted, hosted with a dot, and a default Item with only an
// image size. The expected texts pin one decimal place for numbers, and that the dot part is
// appended after "template false" without altering what precedes it.
TEST(MenuBarDumpTest, DescriptionLines) {
  MenuBarDump::Item shown;
  shown.visible = true;
  shown.frame = QRect(1200, 4, 24, 24);
  shown.title = "60 GB";
  shown.image = QSizeF(24, 24);
  MenuBarDump::Item dotted = shown;
  dotted.dot = QRectF(17.5, 4, 5.5, 5.5);
  MenuBarDump::Item unhosted;
  unhosted.image = QSizeF(22, 22);
  const struct {
    MenuBarDump::Item item;
    std::string want;
  } cases[] = {
      {shown,
       "status item 0: visible true occluded false frame (1200.0, 4.0, 24.0, "
       "24.0), width 24.0 pt, title \"60 GB\", image 24.0x24.0 template "
       "false"},
      {dotted,
       "status item 0: visible true occluded false frame (1200.0, 4.0, 24.0, "
       "24.0), width 24.0 pt, title \"60 GB\", image 24.0x24.0 template "
       "false, dot (17.5, 4.0, 5.5, 5.5) in layer (0.0, 0.0, 24.0, 24.0) "
       "flipped true/true"},
      {unhosted,
       "status item 0: visible false occluded true frame (0.0, 0.0, 0.0, "
       "0.0), width 0.0 pt, title \"\", image 22.0x22.0 template false"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MenuBarDump::describe(0, c.item), c.want);
}

// Reads the bytes unchanged; a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the real app once per case and compares the files it leaves. The cases separate the two
// reasons for "visible false": no tray to host the icon, and an icon switched off in the defaults
// although a tray runs.
TEST(MenuBarDumpTest, TheAppWritesItsStatusItemUnderXvfb) {
  for (const char* tool : {"Xvfb", "trayer"}) {
    if (!proc::LookPath(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  const struct {
    const char* name;
    bool host;
    bool iconShown;
    // Just the start of the line is compared, because a hosted icon's position and size are up to
    // the tray.
    std::string linePrefix;
  } cases[] = {
      {"with a tray host", true, true,
       "status item 0: visible true occluded false frame ("},
      {"without a host", false, true,
       "status item 0: visible false occluded true frame (0.0, 0.0, 0.0, "
       "0.0), width 0.0 pt"},
      {"with the icon off", true, false,
       "status item 0: visible false occluded true frame (0.0, 0.0, 0.0, "
       "0.0), width 0.0 pt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files::testing::TempDir home;
    const fs::path dump = fs::path(home.path()) / "dump";
    fs::create_directories(dump);
    // The setting has to be on disk before the app starts. The unnamed stream is destroyed at the
    // end of its statement, which flushes and closes the file.
    if (!c.iconShown) {
      fs::create_directories(fs::path(home.path()) / "config/brevane");
      std::ofstream(fs::path(home.path()) / "config/brevane/defaults.json")
          << R"({"menuBarIconShown": {"type": "bool", "value": false}})";
    }
    // Declared in the order display, tray, app, these are destroyed in reverse, so the app's Child
    // goes first and the display's last.
    testing::Child xvfb;
    const std::string display = testing::StartXvfb(xvfb, "1280x800x24");
    ASSERT_FALSE(display.empty()) << "Xvfb named no display";
    const std::vector<std::string> env =
        testing::AppEnvOnDisplay(display, home.path(),
                                 {"BREVANE_FAKE_BADGE=critical",
                                  "BREVANE_DUMP_MENUBAR=" + dump.string()});
    testing::Child trayer;
    // The tray host is started ahead of the app, so the icon has somewhere to dock.
    if (c.host) {
      ASSERT_TRUE(testing::StartTrayer(trayer, env));
    }
    testing::Child app;
    const Status started = testing::StartChild(app, {BREVANE_APP}, env);
    ASSERT_TRUE(started) << started.error().message();
    // The dump comes 6 s after launch; a sanitised app on a busy machine
    // may take far longer to get there.
    const fs::path line = dump / "status-item-0.txt";
    // 1200 rounds of 100 ms allow about 120 s. Existence is enough to wait for: the text file is
    // renamed into place whole, and the app writes it after the pictures.
    for (int i = 0; i < 1200 && !fs::exists(line); ++i)
      std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(line));
    const std::string text = ReadFile(line);
    EXPECT_TRUE(text.starts_with(c.linePrefix)) << text;
    // The newline belongs to the printed output only; the file holds the bare line.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    std::printf("%s: %s\n", c.name, text.c_str());
    // QImage is null when the file is absent or cannot be decoded, so this checks for a readable
    // picture even in the cases where no icon is visible.
    const QImage picture(
        QString::fromStdString((dump / "status-item-0.png").string()));
    EXPECT_FALSE(picture.isNull());
    // The critical badge's dot is on the shown icon only.
    EXPECT_EQ(fs::exists(dump / "status-item-0-layers.png"),
              text.find(", dot (") != std::string::npos);
    // The badge is forced to critical in all three cases, but MenuBarExtra takes a dot only while
    // a tray is available and the icon is visible. So only this case must have one.
    if (c.host && c.iconShown) {
      EXPECT_NE(text.find(", dot ("), std::string::npos) << text;
      EXPECT_EQ(picture.width(), picture.height());
    }
  }
}

}  // namespace
}  // namespace brevane::ui
