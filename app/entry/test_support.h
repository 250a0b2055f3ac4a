// Shared by the ui tests: where renders go, processes a test started and
// ends, and a fresh X server of the test's own.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QRect>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/bundle/update_log.h"
#include "proc/runner.h"
#include "proc/spawn.h"

namespace brevane::ui::testing {

// Where a test leaves its pictures: BREVANE_RENDER_DIR when set (to look
// at them), else a fresh temporary folder.
inline std::filesystem::path RenderDir() {
  if (const char* dir = std::getenv("BREVANE_RENDER_DIR")) {
    std::filesystem::create_directories(dir);
    return dir;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("brevane-ui-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

inline void SaveRender(const QImage& image, const std::string& name) {
  image.save(QString::fromStdString((RenderDir() / name).string()), "PNG");
}

// Pixels of the colour (alpha aside) in the rectangle.
inline int CountColour(const QImage& image, QRect area, QRgb colour) {
  int n = 0;
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
  return n;
}

// The whole screen of the X server env names, saved under name in the
// render folder; a null image when it cannot be taken.
inline QImage Screenshot(const std::vector<std::string>& env,
                         const std::string& name) {
  const std::filesystem::path shot = RenderDir() / name;
  proc::RunSpec grab;
  grab.argv = {"import", "-window", "root", shot.string()};
  grab.env = env;
  grab.limit = std::chrono::seconds(30);
  if (!proc::Output(grab)) return {};
  return QImage(QString::fromStdString(shot.string()));
}

// A process this test started, ended by its own id when the test ends.
struct Child {
  pid_t pid = -1;
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { End(); }
  void End() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
  }
};

// This process's environment without the display variables, plus extra.
inline std::vector<std::string> EnvWithout(
    const std::vector<std::string>& drop,
    const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string var = *e;
    bool dropped = false;
    for (const std::string& name : drop)
      dropped = dropped || var.starts_with(name + "=");
    if (!dropped) env.push_back(var);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The environment of the app run on the X server at display, as a user
// of the home folder would run it, plus extra. The app is not what such a
// test looks for leaks in; a run ended by the test ends without its
// exit-time leak report.
inline std::vector<std::string> AppEnvOnDisplay(
    const std::string& display, const std::string& home,
    const std::vector<std::string>& extra) {
  std::vector<std::string> env = EnvWithout(
      {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "HOME",
       "XDG_CONFIG_HOME", "XDG_DATA_HOME", "BREVANE_HOME", "ASAN_OPTIONS"},
      {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "HOME=" + home,
       "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
       "BREVANE_HOME=" + home + "/store", "ASAN_OPTIONS=detect_leaks=0"});
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// An environment of just these variables.
using kit::EnvOf;

// Starts argv (argv[0] a path) as child in env; the error when it could
// not be started.
inline Status StartChild(Child& child, const std::vector<std::string>& argv,
                         const std::vector<std::string>& env) {
  proc::SpawnSpec spec;
  spec.Argv = argv;
  spec.Env = env;
  Result<pid_t> pid = proc::Spawn(spec);
  if (!pid) return std::unexpected(pid.error());
  child.pid = *pid;
  return {};
}

// Starts trayer as the tray host, a strip at the top right of the display
// that env names; false when it could not be started.
inline bool StartTrayer(Child& trayer, const std::vector<std::string>& env) {
  proc::SpawnSpec spec;
  spec.Argv = {"trayer",      "--edge",  "top",      "--align", "right",
               "--widthtype", "request", "--height", "32",      "--transparent",
               "false",       "--tint",  "0xd0d0d0"};
  spec.Search = true;
  spec.Env = env;
  Result<pid_t> pid = proc::Spawn(spec);
  if (!pid) return false;
  trayer.pid = *pid;
  return true;
}

// The id of the first visible window titled exactly `title` on the display
// env names, once one shows (xdotool waits for it), or the error.
inline Result<std::string> AwaitWindow(const std::vector<std::string>& env,
                                       const std::string& title,
                                       std::chrono::seconds limit) {
  proc::RunSpec find;
  find.argv = {"xdotool",       "search", "--sync",
               "--onlyvisible", "--name", "^" + title + "$"};
  find.env = env;
  find.limit = limit;
  Result<std::string> found = proc::Output(find);
  if (!found) return found;
  return found->substr(0, found->find('\n'));
}

// Starts Xvfb on a display it picks itself; returns ":N" or "" on failure.
inline std::string StartXvfb(Child& xvfb, const std::string& screen) {
  int display_pipe[2];
  if (::pipe2(display_pipe, O_CLOEXEC) != 0) return "";
  proc::SpawnSpec spec;
  spec.Argv = {"Xvfb", "-displayfd", "1",         "-screen",
               "0",    screen,       "-nolisten", "tcp"};
  spec.Search = true;
  spec.Stdout = display_pipe[1];
  Result<pid_t> pid = proc::Spawn(spec);
  ::close(display_pipe[1]);
  if (!pid) {
    ::close(display_pipe[0]);
    return "";
  }
  xvfb.pid = *pid;
  std::string number;
  char c = 0;
  while (::read(display_pipe[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(display_pipe[0]);
  return number.empty() ? "" : ":" + number;
}

}  // namespace brevane::ui::testing
