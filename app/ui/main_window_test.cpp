#include "ui/main_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "proc/runner.h"
#include "proc/spawn.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;

const QRgb kGround = qRgb(0xF5, 0xF5, 0xF7);

// Where a test leaves its pictures: BREVANE_RENDER_DIR when set (to look
// at them), else a fresh temporary folder.
fs::path RenderDir() {
  if (const char* dir = std::getenv("BREVANE_RENDER_DIR")) {
    fs::create_directories(dir);
    return dir;
  }
  const fs::path dir =
      fs::temp_directory_path() / ("brevane-ui-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

QByteArray PNGBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QImage Render() {
  MainWindow window;
  window.show();
  QImage image = window.grab().toImage();
  window.close();
  return image;
}

TEST(MainWindowTest, RendersOffscreenToTheSamePNG) {
  if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
    GTEST_SKIP() << "offscreen platform only, not "
                 << QGuiApplication::platformName().toStdString();
  }
  const QImage first = Render();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.size(),
            QSize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight));
  EXPECT_EQ(first.pixel(first.width() / 2, first.height() / 2), kGround);
  const QByteArray png = PNGBytes(first);
  EXPECT_EQ(PNGBytes(Render()), png) << "the same window must render alike";
  const fs::path out = RenderDir() / "main-window-offscreen.png";
  ASSERT_TRUE(first.save(QString::fromStdString(out.string()), "PNG"));
}

// A process this test started, ended by its own id when the test ends.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
};

// The skeleton in a real window: an X server of our own (Xvfb), the app
// started on it as a user would, found by its title with xdotool, and the
// screen taken as a picture.
TEST(MainWindowTest, ShowsAWindowUnderXvfb) {
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (!proc::LookPath(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  int display_pipe[2];
  ASSERT_EQ(::pipe2(display_pipe, O_CLOEXEC), 0);
  Child xvfb;
  {
    proc::SpawnSpec spec;
    spec.Argv = {"Xvfb", "-displayfd",  "1",         "-screen",
                 "0",    "1280x800x24", "-nolisten", "tcp"};
    spec.Search = true;
    spec.Stdout = display_pipe[1];
    Result<pid_t> pid = proc::Spawn(spec);
    ::close(display_pipe[1]);
    ASSERT_TRUE(pid.has_value()) << pid.error().message();
    xvfb.pid = *pid;
  }
  std::string number;
  char c = 0;
  while (::read(display_pipe[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(display_pipe[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb named no display";
  const std::string display = ":" + number;

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string var = *e;
    if (var.starts_with("DISPLAY=") || var.starts_with("QT_QPA_PLATFORM=") ||
        var.starts_with("WAYLAND_DISPLAY=")) {
      continue;
    }
    env.push_back(var);
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("QT_QPA_PLATFORM=xcb");
  // The app is not what these tests look for leaks in; a run killed by
  // the test ends without its exit-time leak report.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");

  Child app;
  {
    proc::SpawnSpec spec;
    spec.Argv = {BREVANE_APP};
    spec.Env = env;
    Result<pid_t> pid = proc::Spawn(spec);
    ASSERT_TRUE(pid.has_value()) << pid.error().message();
    app.pid = *pid;
  }

  proc::RunSpec find;
  find.argv = {"xdotool",       "search", "--sync",
               "--onlyvisible", "--name", "^Brevane$"};
  find.env = env;
  find.limit = std::chrono::seconds(30);
  Result<std::string> window = proc::Output(find);
  ASSERT_TRUE(window.has_value()) << window.error().message();
  EXPECT_FALSE(window->empty());

  // The window is mapped; give the app a moment to paint it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const fs::path shot = RenderDir() / "main-window-xvfb.png";
  proc::RunSpec grab;
  grab.argv = {"import", "-window", "root", shot.string()};
  grab.env = env;
  grab.limit = std::chrono::seconds(30);
  Result<std::string> grabbed = proc::Output(grab);
  ASSERT_TRUE(grabbed.has_value()) << grabbed.error().message();

  QImage screen(QString::fromStdString(shot.string()));
  ASSERT_FALSE(screen.isNull());
  EXPECT_EQ(screen.size(), QSize(1280, 800));
  int ground = 0;
  for (int y = 0; y < screen.height(); y += 10) {
    for (int x = 0; x < screen.width(); x += 10) {
      if (screen.pixel(x, y) == kGround) ++ground;
    }
  }
  // A bare X server has no window manager, so the window sits at the top
  // left without a frame: most of its 1100 x 720 is the window's ground.
  EXPECT_GT(ground, 110 * 72 / 2) << "the window's ground is not on screen";
}

}  // namespace
}  // namespace brevane::ui
