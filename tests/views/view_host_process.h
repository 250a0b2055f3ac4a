// For the tests that drive the view host on an X server of their own: the
// server, xdotool on it, and the host started there with its report lines
// read as they come.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QImage>
#include <QRect>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/entry/test_support.h"
#include "proc/runner.h"
#include "proc/spawn.h"

namespace brevane::views::testing {

using namespace std::chrono_literals;

// The view host on a display, with its report lines read as they come.
class Host {
 public:
  bool Start(const std::vector<std::string>& args,
             const std::vector<std::string>& env) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    proc::SpawnSpec spec;
    spec.Argv = {VIEW_HOST};
    spec.Argv.insert(spec.Argv.end(), args.begin(), args.end());
    spec.Env = env;
    spec.Stdout = out[1];
    Result<pid_t> pid = proc::Spawn(spec);
    ::close(out[1]);
    if (!pid) {
      ::close(out[0]);
      return false;
    }
    child_.pid = *pid;
    out_ = out[0];
    return true;
  }
  ~Host() {
    child_.End();
    if (out_ >= 0) ::close(out_);
  }

  // The next line that starts with prefix; lines before it are passed
  // over. None when the host says nothing such within the limit.
  std::optional<std::string> Await(const std::string& prefix,
                                   std::chrono::milliseconds limit = 20s) {
    return Take(prefix, limit, false);
  }

  // As Await, but the lines before it stay for the Awaits that follow.
  std::optional<std::string> AwaitKeeping(
      const std::string& prefix, std::chrono::milliseconds limit = 20s) {
    return Take(prefix, limit, true);
  }
  // The host's "still" after the lines read so far: the view rests and is
  // drawn so on the screen. The lines before it stay for the Awaits that
  // follow. False when it never comes.
  bool AwaitStill() { return Take("still", 60s, true).has_value(); }

 private:
  // The next line that starts with prefix, the lines before it dropped or
  // kept.
  std::optional<std::string> Take(const std::string& prefix,
                                  std::chrono::milliseconds limit,
                                  bool keepOthers) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::size_t from = 0;
    while (true) {
      for (std::size_t end;
           (end = pending_.find('\n', from)) != std::string::npos;) {
        std::string line = pending_.substr(from, end - from);
        if (line.starts_with(prefix)) {
          pending_.erase(from, end + 1 - from);
          return line;
        }
        if (keepOthers) {
          from = end + 1;
        } else {
          pending_.erase(0, end + 1);
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left <= 0ms) return std::nullopt;
      pollfd fd{out_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;  // the host has gone
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  ui::testing::Child child_;
  int out_ = -1;
  std::string pending_;
};

// The rectangle "X Y W H" of a report line, after its first skip words.
inline QRect ReportedRect(const std::string& line, std::size_t skip) {
  std::istringstream in(line);
  std::string word;
  for (std::size_t i = 0; i < skip; ++i) in >> word;
  int x = 0, y = 0, w = 0, h = 0;
  in >> x >> y >> w >> h;
  return {x, y, w, h};
}

// Runs xdotool with args on the display env names; false when it fails.
inline bool RunXDoTool(const std::vector<std::string>& env,
                       std::vector<std::string> args) {
  proc::RunSpec run;
  run.argv = {"xdotool"};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.env = env;
  run.limit = 30s;
  return proc::Output(run).has_value();
}

// A screenshot (saved under name) once one holds the condition, else the
// last taken when none has within the limit, for the caller's check to say
// what is missing. The X server shows a change when the view has drawn
// it, later the more the machine is loaded: a check of pixels waits for
// them rather than for a fixed time.
template <typename Holds>
QImage ScreenshotWhen(const std::vector<std::string>& env,
                      const std::string& name, Holds holds,
                      std::chrono::milliseconds limit = 60s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    QImage shot = ui::testing::Screenshot(env, name);
    if ((!shot.isNull() && holds(shot)) ||
        std::chrono::steady_clock::now() >= until) {
      return shot;
    }
    std::this_thread::sleep_for(20ms);
  }
}

// An X server of the test's own (1280 x 800) and the environment that
// shows programs on it; xdotool runs there.
class XvfbHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (!proc::LookPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const std::string display = ui::testing::StartXvfb(xvfb_, "1280x800x24");
    ASSERT_FALSE(display.empty()) << "Xvfb named no display";
    env_ = ui::testing::EnvWithout(
        {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "ASAN_OPTIONS"},
        {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
         // A host ended by the test ends without its exit-time leak report.
         "ASAN_OPTIONS=detect_leaks=0"});
  }

  bool XDoTool(std::vector<std::string> args) {
    return RunXDoTool(env_, std::move(args));
  }

  ui::testing::Child xvfb_;
  std::vector<std::string> env_;
};

}  // namespace brevane::views::testing
