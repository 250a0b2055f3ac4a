// The off-screen modes as a user runs them: the built Brevane with
// argument lists, and each view of the catalogue rendered here.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/entry/test_support.h"
#include "app/offscreen/fixture_validate.h"
#include "app/offscreen/offscreen_run.h"
#include "app/ui/forecast/forecast_test_series.h"
#include "app/ui/settings/settings_view.h"
#include "app/ui/style/offscreen_render.h"
#include "files/temp_dir_for_test.h"
#include "proc/runner.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A folder of the run's own: the default fixture where a run looks for
// it, a fixture whose children outgrow it, an explain reply, a forecast
// series, and a home of its own.
struct RunFolder {
  files::testing::TempDir tmp;
  fs::path dir() const { return tmp.path(); }
  RunFolder() {
    // Runs without --fixture find the default at app/Fixtures/tree.json below their working
    // folder, which RunBrevane sets to dir().
    fs::create_directories(dir() / "app/Fixtures");
    fs::copy_file(BREVANE_DEFAULT_FIXTURE, dir() / "app/Fixtures/tree.json");
    // The children need 60 + 41 = 101 where the parent has 100, one more than validation lets
    // through.
    WriteFile(dir() / "outgrown.json",
              R"({"root": "/r", "avail": 1, "capacity": 2,
                  "node": {"name": "r", "kind": "dir", "alloc": 100,
                  "children": [
                    {"name": "a", "kind": "dir", "alloc": 60, "h": "1:1"},
                    {"name": "b", "kind": "dir", "alloc": 41, "h": "1:2"}]}})");
    WriteFile(dir() / "explain.json",
              R"({"ok": true, "path": "/Users/jorvin/Code", "verdict": "review",
                  "shared_with": [{"path": "/Users/jorvin/Archive",
                                   "bytes": 1000}]})");
    testing::SeriesSpec spec;
    spec.history(1791538860, 3 * 86400, 3600, 1.2e12, 2e8);
    spec.slopes = {{"24h", 2e8}, {"7d", 2e8}};
    spec.capacity = 2e12;
    WriteFile(dir() / "series.json", testing::SeriesJson(spec));
    // RunBrevane only names this folder in the environment; it does not create it.
    fs::create_directories(dir() / "home");
  }
};

// code keeps −1 when the process could not be run at all, a value that no finished run gives.
struct Outcome {
  std::string out, err;
  int code = -1;
};

// The inherited display, home and store variables are taken out before the run's own are put in,
// so a run works on the folder's home and store and not on those of whoever runs the tests.
// DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM get no new value.
Outcome RunBrevane(const RunFolder& folder,
                   const std::vector<std::string>& args) {
  proc::RunSpec spec;
  spec.argv = {BREVANE_APP};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.dir = folder.dir().string();
  const std::string home = (folder.dir() / "home").string();
  spec.env = testing::EnvWithout(
      {"DISPLAY", "WAYLAND_DISPLAY", "HOME", "XDG_CONFIG_HOME",
       "XDG_CACHE_HOME", "XDG_DATA_HOME", "BREVANE_HOME", "QT_QPA_PLATFORM"},
      {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
       "XDG_CACHE_HOME=" + home + "/.cache",
       "XDG_DATA_HOME=" + home + "/.local", "BREVANE_HOME=" + home + "/store"});
  spec.limit = std::chrono::seconds(120);
  Result<proc::RunResult> r = proc::Run(spec);
  // The reason goes into err, where the failed comparison with the expected text prints it.
  if (!r) return {"", r.error().message(), -1};
  // A run ended by a signal counts as 128 + its number, as shells report it: signal 11 gives 139.
  return {r->out, r->err, r->exited ? r->code : 128 + r->signal};
}

// Each case is one run compared whole: exit code, standard output and standard error. Code 2 with
// the prefix "Brevane:" is for options refused by their form, range or render size; code 1 with
// "brevane:" is for what fails after that, such as a missing file or an unknown view.
TEST(OffscreenModeTest, ArgumentListsOfTheBuiltApp) {
  const std::string width =
      "Brevane: --width needs a finite number in 1.0...8192.0\n";
  // The width 8192 is within its own range, but with the default height 1000 and scale 2 the
  // render would have 16384 × 2000 = 32,768,000 pixels.
  const std::string budget = "Brevane: render exceeds 32 million pixels\n";
  const std::string views =
      ": flame, rings, blocks (size, growth), explain, forecast, menubar, "
      "settings or fda-helper\n";
  const struct {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"--snapshot", "o.png"}, 0, "wrote o.png\n", ""},
      {{"--snapshot", "sub/dir/o.png", "--view", "rings", "--appearance",
        "light", "--now", "2026-10-09T11:41:00+02:00"},
       0,
       "wrote sub/dir/o.png\n",
       ""},
      {{"--snapshot", "o.png", "--width", "0"}, 2, "", width},
      {{"--snapshot", "o.png", "--width", "nan"}, 2, "", width},
      {{"--snapshot", "o.png", "--width"}, 2, "", width},
      {{"--snapshot", "o.png", "--width", "8192"}, 2, "", budget},
      {{"--snapshot", "o.png", "--scale", "5"},
       2,
       "",
       "Brevane: --scale needs a finite number in 0.1...4.0\n"},
      {{"--snapshot", "o.png", "--fill", "101"},
       2,
       "",
       "Brevane: --fill needs a finite number in 0.0...100.0\n"},
      {{"--measure", "2.5"}, 2, "", "Brevane: --measure needs an integer\n"},
      {{"--snapshot", "o.png", "--stops", "24h,,1h"},
       2,
       "",
       "Brevane: --stops needs finite positive hours, e.g. 168h,24h,1h\n"},
      {{"--snapshot", "o.png", "--now", "2026-10-09T09:41:00.5Z"},
       2,
       "",
       "Brevane: --now takes an ISO 8601 time, such as 2026-10-09T09:41:00Z\n"},
      {{"--snapshot", "o.png", "--appearance", "Dark"},
       2,
       "",
       "Brevane: --appearance takes dark or light\n"},
      {{"--snapshot", "o.png", "--fixture", "none.json"},
       1,
       "",
       "brevane: cannot read none.json: No such file or directory\n"},
      {{"--snapshot", "o.png", "--fixture", "outgrown.json"},
       1,
       "",
       "brevane: fixture child allocation exceeds parent\n"},
      {{"--snapshot", "o.png", "--view", "nope"},
       1,
       "",
       "brevane: --view nope" + views},
      {{"--snapshot", "o.png", "--view", "explain"},
       1,
       "",
       "brevane: --view explain needs --explain FILE (brevane query explain "
       "output)\n"},
      {{"--snapshot", "o.png", "--view", "forecast"},
       1,
       "",
       "brevane: --view forecast needs --series FILE (forecast_series "
       "output)\n"},
      {{"--measure-transition", "2", "--after", "none.json"},
       1,
       "",
       "brevane: cannot read none.json: No such file or directory\n"},
      {{"--qa-script", "{}"},
       1,
       "",
       "brevane: --qa-script: a JSON array of steps\n"},
      // A snapshot stays when a later step of the run fails.
      {{"--snapshot", "o.png", "--measure-transition", "2", "--after",
        "none.json"},
       1,
       "wrote o.png\n",
       "brevane: cannot read none.json: No such file or directory\n"},
  };
  RunFolder folder;
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    // The cases share one folder, so without this a picture from an earlier case would pass for
    // one drawn by a run that should have written nothing.
    fs::remove_all(folder.dir() / "o.png");
    const Outcome got = RunBrevane(folder, c.args);
    EXPECT_EQ(got.code, c.code) << shown;
    EXPECT_EQ(got.out, c.out) << shown;
    EXPECT_EQ(got.err, c.err) << shown;
    // Nothing is written by a run that fails before it draws.
    if (c.out.empty()) {
      EXPECT_FALSE(fs::exists(folder.dir() / "o.png")) << shown;
    }
  }
  // The light case's picture is still here, as only o.png is removed between cases. Nothing in
  // RunFolder makes sub/dir, so the run made it; the default 1600 × 1000 points at scale 2 give
  // 3200 × 2000 pixels.
  const QImage light(
      QString::fromStdString((folder.dir() / "sub/dir/o.png").string()));
  EXPECT_EQ(light.size(), QSize(3200, 2000));
}

// --root asks a live engine over the run's own store; with --fixture too,
// the file decides and no engine is asked.
TEST(OffscreenModeTest, ALiveFixtureFromTheEngine) {
  RunFolder folder;
  proc::RunSpec history;
  history.argv = {BREVANE_BINARY, "query", "fixture",
                  "--history",    "--now", "2026-10-09T09:41:00Z"};
  // The history must go into the very store that RunBrevane names, home/store, since the engine
  // asked through --root works over that one.
  history.env = testing::EnvWithout(
      {"BREVANE_HOME"},
      {"BREVANE_HOME=" + (folder.dir() / "home/store").string()});
  history.limit = std::chrono::seconds(120);
  Result<proc::RunResult> made = proc::Run(history);
  // Without a history the runs below would prove nothing, so the test stops here; the message is
  // the run's standard error or, if it did not run, the reason.
  ASSERT_TRUE(made && made->exited && made->code == 0)
      << (made ? made->err : made.error().message());

  const Outcome live =
      RunBrevane(folder, {"--snapshot", "live.png", "--root", "/Users/jorvin"});
  EXPECT_EQ(live.code, 0) << live.err;
  EXPECT_EQ(live.out, "wrote live.png\n");
  EXPECT_EQ(QImage(QString::fromStdString((folder.dir() / "live.png").string()))
                .size(),
            QSize(3200, 2000));

  // The file named here is one that fails validation: its error shows that the file was read and
  // that --root did not win.
  const Outcome file =
      RunBrevane(folder, {"--snapshot", "file.png", "--root", "/Users/jorvin",
                          "--fixture", "outgrown.json"});
  EXPECT_EQ(file.code, 1);
  EXPECT_EQ(file.err, "brevane: fixture child allocation exceeds parent\n");

  const Outcome none = RunBrevane(
      folder, {"--snapshot", "none.png", "--root", "/nowhere/at/all"});
  EXPECT_EQ(none.code, 1);
  EXPECT_TRUE(none.err.starts_with("brevane: ")) << none.err;
  EXPECT_FALSE(fs::exists(folder.dir() / "none.png"));
}

// Each view of the catalogue: its pixel size, the same bytes twice.
TEST(OffscreenModeTest, EveryViewRendersAlikeTwice) {
  RunFolder folder;
  Result<Fixture> fixture = Fixture::read(BREVANE_DEFAULT_FIXTURE);
  ASSERT_TRUE(fixture);
  // Absolute paths, as the test's own process renders here and its working folder is not the
  // RunFolder.
  const std::string explain = (folder.dir() / "explain.json").string();
  const std::string series = (folder.dir() / "series.json").string();
  // Sizes are points times the scale, 2 unless --scale says otherwise: 800 × 500 becomes 1600 ×
  // 1000, and the menu-bar view's 760 × 440 stays so at scale 1. The settings view has a size of
  // its own and does not follow the 1600 × 1000 passed for it.
  const struct {
    std::vector<std::string> args;
    std::optional<QSize> pixels;  // none: the view's ideal size
  } cases[] = {
      {{}, QSize(3200, 2000)},
      {{"--view", "growth"}, QSize(3200, 2000)},
      {{"--view", "rings", "--scale", "1"}, QSize(1600, 1000)},
      {{"--view", "blocks", "--width", "800", "--height", "500"},
       QSize(1600, 1000)},
      {{"--view", "wump", "--fill", "97"}, QSize(3200, 2000)},
      {{"--view", "flame", "--state", "scanning"}, QSize(3200, 2000)},
      {{"--view", "size", "--state", "empty"}, QSize(3200, 2000)},
      {{"--view", "permissions"}, QSize(3200, 2000)},
      {{"--view", "explain", "--explain", explain}, QSize(3200, 2000)},
      {{"--view", "forecast", "--series", series}, std::nullopt},
      {{"--view", "forecast", "--series", series, "--forecast-state",
        "notfilling", "--width", "680"},
       QSize(1360, 880)},
      {{"--view", "menubar"}, QSize(1520, 880)},
      {{"--view", "menubar", "--menu", "closed", "--scale", "1"},
       QSize(760, 440)},
      {{"--view", "settings", "--agent", "off"}, QSize(960, 218)},
      {{"--view", "fda-helper", "--no-agent"}, QSize(3200, 2000)},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"Brevane", "--snapshot", "o.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string shown = ::testing::PrintToString(c.args);
    const std::optional<std::string> view = Offscreen::value(args, "--view");
    // snapshot is given the size by its caller, so the test works out the defaults: 760 × 440 for
    // menubar, 680 × 440 for forecast, 1600 × 1000 for the rest. A case without --view has an
    // empty optional, which equals neither name.
    const double width = view == "menubar"    ? 760
                         : view == "forecast" ? 680
                                              : 1600;
    const double height = view == "menubar" || view == "forecast" ? 440 : 1000;
    // An option in the case goes before the default. std::stod throws on text that is no number,
    // so the cases may only give numbers here.
    const auto points = [&](const char* option, double fallback) {
      const std::optional<std::string> v = Offscreen::value(args, option);
      return v ? std::stod(*v) : fallback;
    };
    QByteArray first;
    // Each round writes a file of its own and the bytes of both are compared, so anything that
    // differs between two renders, such as a time read from the real clock, would fail the test.
    for (int round = 0; round < 2; ++round) {
      const fs::path out =
          folder.dir() / ("view-" + std::to_string(round) + ".png");
      ASSERT_TRUE(Offscreen::snapshot(*fixture, args, out.string(),
                                      points("--width", width),
                                      points("--height", height)))
          << shown;
      std::ifstream in(out, std::ios::binary);
      const QByteArray bytes = QByteArray::fromStdString(
          std::string(std::istreambuf_iterator<char>(in), {}));
      const QImage image = QImage::fromData(bytes, "PNG");
      if (c.pixels) {
        EXPECT_EQ(image.size(), *c.pixels) << shown;
      }
      // For the forecast case without a set size this is the one check that the bytes decode as a
      // PNG.
      EXPECT_FALSE(image.isNull()) << shown;
      if (round == 0) {
        first = bytes;
      } else {
        EXPECT_EQ(bytes, first) << shown << " differs the second time";
      }
    }
  }
}

// The limit is 8192 points a side, itself still allowed: 8192 × 100 renders as 16384 × 200 pixels,
// while 8193 on either side is refused.
TEST(OffscreenModeTest, TheSettingsWindowRendersAtTwiceItsSize) {
  RunFolder folder;
  Result<Fixture> fixture = Fixture::read(BREVANE_DEFAULT_FIXTURE);
  ASSERT_TRUE(fixture);
  const struct {
    QSize size;
    bool fits;
  } cases[] = {{{520, 320}, true},
               {{8192, 100}, true},
               {{8193, 100}, false},
               {{100, 8193}, false}};
  for (const auto& c : cases) {
    Offscreen::ShellViews shell;
    // The hook makes the window that is rendered: the form becomes its child, so it is deleted
    // with it, and the window's fixed size decides the size of the picture.
    shell.settingsWindow = [&](SettingsView* form) {
      auto window = std::make_unique<QWidget>();
      form->setParent(window.get());
      window->setFixedSize(c.size);
      return window;
    };
    const fs::path out = folder.dir() / "settings.png";
    // A picture left by the case before would spoil the check that a refused size writes nothing.
    fs::remove_all(out);
    const Status got = Offscreen::settingsWindow(
        *fixture, {"Brevane", "--snapshot", out.string()}, out.string(), shell);
    if (!c.fits) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), "invalid settings render size");
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(QImage(QString::fromStdString(out.string())).size(), c.size * 2);
  }
}

// The form drawn is posed by the options, from controllers that never
// reach the engine or a store.
TEST(OffscreenModeTest, TheSettingsWindowShowsTheFormTheOptionsPose) {
  RunFolder folder;
  Result<Fixture> fixture = Fixture::read(BREVANE_DEFAULT_FIXTURE);
  ASSERT_TRUE(fixture);
  // The first case checks the defaults, the second that options replace them. A text has to equal
  // a whole label or chosen combo entry; the one for 3h holds a no-break space, so a plain space
  // would not match.
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> texts;
  } cases[] = {
      {{},
       {"Brevane opens when you log in.", "Every hour (default)",
        "On \u00b7 last checked 4 min ago"}},
      {{"--login", "approval", "--scan-every", "3h", "--agent", "off",
        "--history-budget", "2GB"},
       {"Waiting for your approval.", "Every 3\u00a0hours", "2 GB"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> shown;
    Offscreen::ShellViews shell;
    shell.settingsWindow = [&](SettingsView* form) {
      auto window = std::make_unique<QWidget>();
      form->setParent(window.get());
      window->setFixedSize(520, form->formHeight());
      // The texts are copied while the window is being made, as the form and window belong to the
      // render and may be gone once settingsWindow returns.
      for (const QComboBox* box : form->findChildren<QComboBox*>())
        shown.push_back(box->currentText().toStdString());
      for (const QLabel* label : form->findChildren<QLabel*>())
        shown.push_back(label->text().toStdString());
      return window;
    };
    const fs::path out = folder.dir() / "settings.png";
    std::vector<std::string> args{"Brevane", "--snapshot", out.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_TRUE(Offscreen::settingsWindow(*fixture, args, out.string(), shell));
    for (const std::string& text : c.texts) {
      EXPECT_NE(std::ranges::find(shown, text), shown.end())
          << text << " among " << ::testing::PrintToString(shown);
    }
    // The window took the form's own height, so at twice the size more than 1000 pixels means a
    // form over 500 points high.
    EXPECT_GT(QImage(QString::fromStdString(out.string())).height(), 1000);
  }
}

}  // namespace
}  // namespace brevane::ui
