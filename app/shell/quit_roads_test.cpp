// Every road out of the app, on the real program in an X server of the
// test's own (Xvfb) with a window manager (openbox): Ctrl+Q, the tray's
// Quit (trayer as the tray host), closing the last window with no tray to
// come back through, and SIGTERM, SIGINT and SIGHUP. Each run has one `serve
// --stdio` child while it runs; each road saves the window state, leaves no
// engine behind and ends the process, which the test waits on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QImage>
#include <QPoint>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/entry/test_support.h"
#include "app/settings/user_defaults.h"
#include "app/settings/window_state.h"
#include "files/temp_dir_for_test.h"
#include "proc/runner.h"
#include "proc/spawn.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls until done holds; false when a minute and more has passed.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::seconds limit = 120s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The running processes whose parent is parent and whose arguments are
// "serve --stdio".
std::vector<pid_t> ServeChildren(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream stat(ReadAll(entry.path() / "stat"));
    std::string line = stat.str();
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid != parent || state == 'Z') continue;
    const std::string cmd = ReadAll(entry.path() / "cmdline");
    if (cmd.find(std::string("serve\0--stdio", 13)) != std::string::npos)
      out.push_back(std::stoi(name));
  }
  return out;
}

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

enum class Road { ctrlQ, trayQuit, closeLastWindow, term, interrupt, hangup };

// A pixel of the tray pig's red dot in trayer's strip at the top right.
std::optional<QPoint> TrayDot(const std::vector<std::string>& env) {
  const QImage screen = testing::Screenshot(env, "quit-roads-tray.png");
  if (screen.isNull()) return std::nullopt;
  const QRgb red = qRgb(0xFF, 0x3B, 0x30);
  for (int y = 0; y < 40; ++y) {
    for (int x = screen.width() - 200; x < screen.width(); ++x) {
      if (screen.pixel(x, y) == red) return QPoint(x, y);
    }
  }
  return std::nullopt;
}

void RunRoad(Road road, const char* name) {
  SCOPED_TRACE(name);
  files::testing::TempDir home;
  const std::string root = home.path() + "/shown";
  fs::create_directories(root + "/sub");
  files::testing::WriteText(root + "/sub/file", "bytes");
  const std::string log = home.path() + "/app.log";
  const std::vector<std::string> env = testing::EnvWithout(
      {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "HOME",
       "XDG_CONFIG_HOME", "XDG_DATA_HOME", "BREVANE_HOME", "BREVANE_TEST_SCOPE",
       "ASAN_OPTIONS"},
      {"QT_QPA_PLATFORM=xcb", "HOME=" + home.path(),
       "XDG_CONFIG_HOME=" + home.path() + "/config",
       "XDG_DATA_HOME=" + home.path() + "/data",
       "BREVANE_HOME=" + home.path() + "/store", "BREVANE_TEST_SCOPE=quit",
       "BREVANE_QA_LOG=1", "BREVANE_FAKE_BADGE=critical",
       "ASAN_OPTIONS=detect_leaks=0"});

  // The root is indexed, so the app shows its tree at once.
  proc::RunSpec scan;
  scan.argv = {BREVANE_BINARY, "scan", root};
  scan.env = env;
  scan.limit = 120s;
  Result<proc::RunResult> scanned = proc::Run(scan);
  ASSERT_TRUE(scanned && scanned->exited && scanned->code == 0);

  // The saved state the app restores: this root in rings, with a key the
  // app's own save does not write, so a save is told from the seed.
  const std::string defaultsFile =
      home.path() + "/config/brevane/defaults.json";
  const std::string key = kit::WindowState::key("quit");
  {
    kit::UserDefaults defaults(defaultsFile);
    ASSERT_TRUE(defaults.setData(
        key, R"({"root":")" + root + R"(","mode":"rings","seed":1})"));
  }

  testing::Child xvfb;
  const std::string display = testing::StartXvfb(xvfb, "1280x800x24");
  ASSERT_FALSE(display.empty()) << "Xvfb named no display";
  std::vector<std::string> shown = env;
  shown.push_back("DISPLAY=" + display);

  testing::Child wm;
  {
    proc::SpawnSpec spec;
    spec.Argv = {"openbox"};
    spec.Search = true;
    spec.Env = shown;
    Result<pid_t> pid = proc::Spawn(spec);
    ASSERT_TRUE(pid.has_value()) << pid.error().message();
    wm.pid = *pid;
  }
  proc::RunSpec managed;
  managed.argv = {"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"};
  managed.env = shown;
  managed.limit = 60s;
  ASSERT_TRUE(WaitFor([&] {
    Result<std::string> out = proc::Output(managed);
    return out && out->find("window id") != std::string::npos;
  })) << "openbox did not start";

  testing::Child trayer;
  if (road == Road::trayQuit) {
    ASSERT_TRUE(testing::StartTrayer(trayer, shown));
  }

  testing::Child app;
  {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    proc::SpawnSpec spec;
    spec.Argv = {BREVANE_APP};
    spec.Env = shown;
    spec.Stderr = out;
    Result<pid_t> pid = proc::Spawn(spec);
    ::close(out);
    ASSERT_TRUE(pid.has_value()) << pid.error().message();
    app.pid = *pid;
  }

  Result<std::string> window = testing::AwaitWindow(shown, "Brevane", 120s);
  ASSERT_TRUE(window.has_value()) << window.error().message();
  const std::string id = *window;
  ASSERT_FALSE(id.empty());

  ASSERT_TRUE(WaitFor([&] {
    return ReadAll(log).find("start done") != std::string::npos;
  })) << ReadAll(log);
  ASSERT_NE(ReadAll(log).find("start done with a tree, root=" + root),
            std::string::npos)
      << ReadAll(log);
  const std::vector<pid_t> engines = ServeChildren(app.pid);
  ASSERT_EQ(engines.size(), 1u) << "one serve --stdio child";

  const auto keys = [&](const std::string& combo) {
    proc::RunSpec press;
    press.argv = {"xdotool", "windowactivate", "--sync", id, "key", combo};
    press.env = shown;
    press.limit = 60s;
    Result<proc::RunResult> pressed = proc::Run(press);
    ASSERT_TRUE(pressed && pressed->exited && pressed->code == 0);
  };
  switch (road) {
    case Road::ctrlQ:
      keys("ctrl+q");
      break;
    case Road::trayQuit: {
      std::optional<QPoint> dot;
      ASSERT_TRUE(WaitFor([&] { return (dot = TrayDot(shown)).has_value(); }))
          << "no tray pig";
      // The tray's menu, once it shows (one more window of the app's),
      // and its last item.
      const auto windows = [&] {
        proc::RunSpec list;
        list.argv = {"xdotool", "search", "--onlyvisible", "--pid",
                     std::to_string(app.pid)};
        list.env = shown;
        list.limit = 60s;
        Result<proc::RunResult> out = proc::Run(list);
        return out ? std::count(out->out.begin(), out->out.end(), '\n') : 0;
      };
      const auto before = windows();
      const auto xdo = [&](std::vector<std::string> argv) {
        proc::RunSpec run;
        run.argv = std::move(argv);
        run.argv.insert(run.argv.begin(), "xdotool");
        run.env = shown;
        run.limit = 60s;
        Result<proc::RunResult> done = proc::Run(run);
        return done && done->exited && done->code == 0;
      };
      ASSERT_TRUE(xdo({"mousemove", "--sync", std::to_string(dot->x()),
                       std::to_string(dot->y()), "click", "3"}));
      ASSERT_TRUE(WaitFor([&] { return windows() > before; }))
          << "no tray menu";
      ASSERT_TRUE(xdo({"key", "Up", "Return"}));
      break;
    }
    case Road::closeLastWindow:
      keys("alt+F4");  // openbox closes the window as its button would
      break;
    case Road::term:
      ::kill(app.pid, SIGTERM);
      break;
    case Road::interrupt:
      ::kill(app.pid, SIGINT);
      break;
    case Road::hangup:
      ::kill(app.pid, SIGHUP);
      break;
  }

  int status = 0;
  ASSERT_TRUE(WaitFor([&] {
    return ::waitpid(app.pid, &status, WNOHANG) == app.pid;
  })) << "the app did not end";
  app.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status << "\n"
      << ReadAll(log);
  // The app reaps its engine before it ends.
  EXPECT_TRUE(Gone(engines[0])) << "the engine was left behind";

  const kit::UserDefaults after(defaultsFile);
  EXPECT_EQ(after.data(key), kit::WindowState({root, "rings"}).encode())
      << "the window state is saved: the restored root and mode";
}

class QuitRoadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "openbox", "xprop"}) {
      if (!proc::LookPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
  }
};

TEST_F(QuitRoadsTest, CtrlQ) { RunRoad(Road::ctrlQ, "Ctrl+Q"); }
TEST_F(QuitRoadsTest, TheTraysQuit) {
  if (!proc::LookPath("trayer")) GTEST_SKIP() << "trayer is not installed";
  RunRoad(Road::trayQuit, "the tray's Quit");
}
TEST_F(QuitRoadsTest, ClosingTheLastWindowWithNoTray) {
  RunRoad(Road::closeLastWindow, "last window closed");
}
TEST_F(QuitRoadsTest, Signals) {
  RunRoad(Road::term, "SIGTERM");
  RunRoad(Road::interrupt, "SIGINT");
  RunRoad(Road::hangup, "SIGHUP");
}

}  // namespace
}  // namespace brevane::ui
