/*
 * Builds the shell over a temporary home and a made-up environment and checks its menus, its drawn
 * windows and its tray. No test calls startModel or launchDuties, so what the menus and the tray
 * react to is set by hand on the model, the tray or the defaults. Those changes are checked on the
 * very next line, which needs the shell to follow them within the call, without a turn of the
 * event loop. The dot's retries alone are waited for, since they come with time.
 */
#include "app/shell/app_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <map>

#include "app/chart/tokens.h"
#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"
#include "files/temp_dir_for_test.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using files::testing::TempDir;
using files::testing::WriteText;

using testing::EnvOf;

// Lays out a minimal app bundle: the MacOS folder and an Info.plist, which carries the
// BrevaneRelease key only when release is true. No executable is written; the path given to
// Bundle::of only names its place.
Bundle ReleaseBundle(const std::string& dir, bool release) {
  const fs::path root = fs::path(dir) / "Brevane.app";
  fs::create_directories(root / "Contents/MacOS");
  WriteText((root / "Contents/Info.plist").string(),
            std::string("<plist version=\"1.0\"><dict>") +
                (release ? "<key>BrevaneRelease</key><true/>" : "") +
                "</dict></plist>");
  return Bundle::of((root / "Contents/MacOS/Brevane").string());
}

TEST(AppShellTest, MenusAndShortcuts) {
  TempDir tmp;
  const auto env = EnvOf({{"HOME", tmp.path()},
                          {"XDG_CONFIG_HOME", tmp.path() + "/config"},
                          {"BREVANE_HOME", tmp.path() + "/store"}});
  AppShell shell(env, ReleaseBundle(tmp.path(), false), tmp.path());
  // An empty QKeySequence means the item must have no shortcut at all, not that its shortcut goes
  // unchecked.
  const struct {
    const char* text;
    QKeySequence keys;
  } items[] = {
      {"Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
      {"Install Command-Line Tool…", QKeySequence()},
      {"Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {"Scan Now", QKeySequence(Qt::CTRL | Qt::Key_R)},
  };
  for (const auto& item : items) {
    QAction* a = shell.menuAction(QString::fromUtf8(item.text));
    ASSERT_NE(a, nullptr) << item.text;
    EXPECT_EQ(a->shortcut(), item.keys) << item.text;
  }
  EXPECT_EQ(shell.menuAction(QStringLiteral("Check for Updates…")), nullptr)
      << "a development build has no update check";

  shell.menuAction(QStringLiteral("Settings…"))->trigger();
  EXPECT_TRUE(shell.settingsWindow().isVisible());
  EXPECT_EQ(shell.settingsWindow().width(), SettingsWindow::kWidth);

  // One store object in the process: the model writes through the shell's.
  EXPECT_EQ(shell.model().surroundings().defaults.get(), &shell.defaults());

  // Scan Now waits while a scan runs and while the permissions are decided.
  QAction* scanNow = shell.menuAction(QStringLiteral("Scan Now"));
  EXPECT_TRUE(scanNow->isEnabled());
  shell.model().setScan(model::ScanState{tmp.path()});
  EXPECT_FALSE(scanNow->isEnabled());
  // Set before the scan is cleared, so that one reason to wait remains when the other ends: a
  // scan's end alone must not enable the item. It comes back once both are gone.
  shell.model().setDeciding(true);
  shell.model().setScan(std::nullopt);
  EXPECT_FALSE(scanNow->isEnabled());
  shell.model().setDeciding(false);
  EXPECT_TRUE(scanNow->isEnabled());
}

// The windows as they draw: the Settings window in the app's palette, the
// panel as a box of the surface colour with its rule around its view.
TEST(AppShellTest, RendersItsWindows) {
  TempDir tmp;
  const auto env = EnvOf(
      {{"HOME", tmp.path()}, {"XDG_CONFIG_HOME", tmp.path() + "/config"}});
  AppShell shell(env, ReleaseBundle(tmp.path(), false), tmp.path());
  // grab() draws a widget without it being shown, so no window has to open here.
  const QImage settings = shell.settingsWindow().grab().toImage();
  const QImage panel = shell.panel().grab().toImage();
  EXPECT_EQ(panel.width(), PanelWindow::kWidth);
  // The corner belongs to the rule; four pixels in from the left edge, at half height, the surface
  // shows.
  EXPECT_EQ(panel.pixel(0, 0), Colour(kit::Tokens::dark.rule).rgb());
  EXPECT_EQ(panel.pixel(4, panel.height() / 2),
            Colour(kit::Tokens::dark.surface).rgb());
  EXPECT_GT(panel.height(), 200) << "as tall as its view";
  testing::SaveRender(settings, "settings-window.png");
  testing::SaveRender(panel, "panel.png");
  testing::SaveRender(shell.mainWindow().grab().toImage(),
                      "main-window-with-menus.png");
}

// Either condition is enough for the update item: a bundle marked as a release, or a development
// bundle with BREVANE_DEV_REAL set. Each bundle has a folder of its own, so the second plist does
// not overwrite the first.
TEST(AppShellTest, ReleaseAndRealDevelopmentBuildsCheckForUpdates) {
  TempDir tmp;
  std::map<std::string, std::string> vars = {
      {"HOME", tmp.path()}, {"XDG_CONFIG_HOME", tmp.path() + "/config"}};
  AppShell release(EnvOf(vars), ReleaseBundle(tmp.path() + "/r", true),
                   tmp.path());
  EXPECT_NE(release.menuAction(QStringLiteral("Check for Updates…")), nullptr);
  vars["BREVANE_DEV_REAL"] = "1";
  AppShell real(EnvOf(vars), ReleaseBundle(tmp.path() + "/d", false),
                tmp.path());
  EXPECT_NE(real.menuAction(QStringLiteral("Check for Updates…")), nullptr);
}

// The tray follows the stored style and visibility as they change; its
// tooltip carries what a menu bar would show beside the pig.
TEST(AppShellTest, TrayFollowsTheDefaults) {
  TempDir tmp;
  const auto env = EnvOf(
      {{"HOME", tmp.path()}, {"XDG_CONFIG_HOME", tmp.path() + "/config"}});
  AppShell shell(env, ReleaseBundle(tmp.path(), false), tmp.path());
  MenuBarExtra& tray = shell.menuBarExtra();
  EXPECT_EQ(tray.toolTip(), QStringLiteral("Brevane: Free space unknown"));
  EXPECT_TRUE(tray.shown());

  // Sizes are shown in decimal units: 12,300,000,000 bytes read 12.3 GB, and 500,000,000,000 read
  // 500 GB.
  DiskFacts facts;
  facts.avail = 12'300'000'000;
  facts.capacity = 500'000'000'000;
  tray.setFacts(facts);
  EXPECT_EQ(tray.toolTip(), QStringLiteral("Brevane: 12.3 GB free of 500 GB"));
  ASSERT_TRUE(shell.defaults().setText(kMenuBarStyleKey, "free"));
  EXPECT_EQ(tray.toolTip(),
            QStringLiteral("Brevane: 12.3 GB free of 500 GB · 12.3 GB"));
  facts.forecast = kit::Forecast{};
  facts.forecast->samples = 40;
  facts.forecast->primaryWindow = "24h";
  facts.forecast->filling = true;
  // 18,000 seconds, which the timeToFull style shows as 5h.
  facts.forecast->etaFullS = 5 * 3600;
  tray.setFacts(facts);
  ASSERT_TRUE(shell.defaults().setText(kMenuBarStyleKey, "timeToFull"));
  EXPECT_EQ(tray.toolTip(),
            QStringLiteral("Brevane: 12.3 GB free of 500 GB · 5h"));
  // The defaults accept a style the tray does not know; the tooltip then ends after the figures.
  ASSERT_TRUE(shell.defaults().setText(kMenuBarStyleKey, "loud"));
  EXPECT_EQ(tray.toolTip(), QStringLiteral("Brevane: 12.3 GB free of 500 GB"));

  QSignalSpy shown(&tray, &MenuBarExtra::shownChanged);
  ASSERT_TRUE(shell.defaults().setBoolean(kMenuBarShownKey, false));
  EXPECT_FALSE(tray.shown());
  ASSERT_TRUE(shell.defaults().setBoolean(kMenuBarShownKey, true));
  EXPECT_TRUE(tray.shown());
  EXPECT_EQ(shown.count(), 2);
}

// Without a tray to paint it in, the dot is tried 20 times, 0.25 s apart,
// then given up until the badge or the text changes.
TEST(AppShellTest, DotRetriesWhileThereIsNoTray) {
  if (QSystemTrayIcon::isSystemTrayAvailable())
    GTEST_SKIP() << "a tray is here";
  TempDir tmp;
  const auto env = EnvOf({{"HOME", tmp.path()},
                          {"XDG_CONFIG_HOME", tmp.path() + "/config"},
                          {"BREVANE_FAKE_BADGE", "critical"}});
  AppShell shell(env, ReleaseBundle(tmp.path(), false), tmp.path());
  MenuBarExtra& tray = shell.menuBarExtra();
  // Five seconds of tries on a quiet machine; a busy one fires them late.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return tray.dotAttempts() >= 20; }, 60'000));
  // Longer than two intervals of 0.25 s, so a 21st try would show in the count by now.
  QTest::qWait(600);
  EXPECT_EQ(tray.dotAttempts(), 20);
  EXPECT_EQ(tray.dot(), std::nullopt);
}

// With the icon on, the answer depends on whether the desktop has a tray, so the first check
// compares with that; with the icon off, the answer is no on any desktop.
TEST(AppShellTest, NothingReachesTheAppWithoutATray) {
  TempDir tmp;
  const auto env = EnvOf(
      {{"HOME", tmp.path()}, {"XDG_CONFIG_HOME", tmp.path() + "/config"}});
  AppShell shell(env, ReleaseBundle(tmp.path(), false), tmp.path());
  EXPECT_EQ(shell.reachableWithoutWindows(),
            QSystemTrayIcon::isSystemTrayAvailable());
  ASSERT_TRUE(shell.defaults().setBoolean(kMenuBarShownKey, false));
  EXPECT_FALSE(shell.reachableWithoutWindows());
}

}  // namespace
}  // namespace brevane::ui
