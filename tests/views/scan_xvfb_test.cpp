// The scan views in a real window over the real engine: the level menu of
// the empty root opened by a click, a scan at 10 % chosen from it with the
// loader mid-scan and cancelled on the loader's Cancel, a first scan from
// the empty root's Scan now, then a rescan from the top bar's Scan now
// cancelled on the capsule's cross. The store, the home folder and the tree
// are the test's own; while the last scan must stay running, the test holds
// the root's scan lock as a scan of another process would.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/entry/test_support.h"
#include "app/ui/style/app_palette.h"
#include "store/store.h"
#include "view_host_process.h"

namespace brevane::views {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Host;

// x and y of an "at NAME X Y" or "menu-item X Y TEXT" line.
std::optional<QPoint> ScanXvfbPoint(const std::optional<std::string>& line,
                                    int skip) {
  if (!line) return std::nullopt;
  std::istringstream in(*line);
  std::string word;
  for (int i = 0; i < skip; ++i) in >> word;
  int x = 0, y = 0;
  if (!(in >> x >> y)) return std::nullopt;
  return QPoint(x, y);
}

class ScanXvfbTest : public testing::XvfbHostTest {
 protected:
  void SetUp() override {
    XvfbHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    char dir[] = "/tmp/brevane-scan-xvfb-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    base_ = dir;
    root_ = base_ / "data";
    fs::create_directories(base_ / "store");
    fs::create_directories(base_ / "home");
    // Wide enough that a scan at 10 % runs for a minute or more.
    for (int d = 0; d < 20000; ++d) {
      const fs::path folder =
          root_ / ("d" + std::to_string(d / 100)) / ("e" + std::to_string(d));
      fs::create_directories(folder);
      for (int f = 0; f < 3; ++f) std::ofstream(folder / std::to_string(f));
    }
    env_.push_back("BREVANE_HOME=" + (base_ / "store").string());
    env_.push_back("HOME=" + (base_ / "home").string());
  }
  void TearDown() override {
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }

  store::RootLock HoldLock() {
    auto lock = store::Store{(base_ / "store" / "index").string()}.LockRoot(
        fs::canonical(root_).string(), false);
    EXPECT_TRUE(lock) << lock.error().message();
    return std::move(*lock);
  }
  // A real click in the middle of the named control.
  void Click(Host& host, const std::string& name) {
    const std::optional<QPoint> at =
        ScanXvfbPoint(host.Await("at " + name + " "), 2);
    ASSERT_TRUE(at) << "no place for " << name;
    ASSERT_TRUE(XDoTool({"mousemove", std::to_string(at->x()),
                         std::to_string(at->y()), "click", "1"}));
  }
  QImage Shot(const std::string& name) {
    const QImage screen = ui::testing::Screenshot(env_, name);
    EXPECT_FALSE(screen.isNull()) << name;
    return screen;
  }
  // A picture once it holds the condition.
  template <typename Holds>
  QImage ShotWhen(const std::string& name, Holds holds) {
    const QImage screen = testing::ScreenshotWhen(env_, name, holds);
    EXPECT_FALSE(screen.isNull()) << name;
    return screen;
  }

  fs::path base_;
  fs::path root_;
};

TEST_F(ScanXvfbTest, ScansStartFromEveryControlAndCancelStopsThem) {
  Host host;
  ASSERT_TRUE(host.Start(
      {"scan", "--root", root_.string(), "--size", "1000x640"}, env_));
  ASSERT_TRUE(host.Await("ready ", 60s)) << "no active window";
  ASSERT_TRUE(host.Await("area empty", 60s));
  const QRgb ink = ui::Colour(kit::Tokens::dark.ink).rgb();
  {
    const auto inkPixels = [&](const QImage& shot) {
      return ui::testing::CountColour(shot, QRect(300, 150, 400, 300), ink);
    };
    const QImage empty = ShotWhen("scan-xvfb-empty.png", [&](const QImage& s) {
      return inkPixels(s) > 100;
    });
    EXPECT_GT(inkPixels(empty), 100) << "the empty root's folder and button";
  }

  // The level menu, opened by a click; "10 %" starts a slow real scan.
  Click(host, "empty-chevron");
  std::optional<std::string> ten = host.Await("menu-item ", 30s);
  ASSERT_TRUE(ten) << "the menu never opened";
  Shot("scan-xvfb-menu.png");
  while (ten && !ten->ends_with(" 10 %")) ten = host.Await("menu-item ", 5s);
  const std::optional<QPoint> at = ScanXvfbPoint(ten, 1);
  ASSERT_TRUE(at) << "no 10 % item";
  ASSERT_TRUE(XDoTool({"mousemove", std::to_string(at->x()),
                       std::to_string(at->y()), "click", "1"}));
  ASSERT_TRUE(host.Await("scan on full 10", 30s));
  ASSERT_TRUE(host.Await("area loader", 30s));
  // Mid-scan: an event with folders counted.
  std::optional<std::string> progress = host.Await("scan on full 10 ", 60s);
  while (progress && progress->ends_with(" 0")) {
    progress = host.Await("scan on full 10 ", 60s);
  }
  ASSERT_TRUE(progress) << "no progress from the engine";
  {
    const auto spinnerPixels = [](const QImage& shot) {
      return ui::testing::CountColour(
          shot, QRect(250, 100, 500, 450),
          ui::Colour(kit::Tokens::dark.signal).rgb());
    };
    const QImage loader =
        ShotWhen("scan-xvfb-loader-mid-scan.png",
                 [&](const QImage& s) { return spinnerPixels(s) > 50; });
    EXPECT_GT(spinnerPixels(loader), 50)
        << "the spinner runs in the live window";
  }
  Click(host, "cancel");
  ASSERT_TRUE(host.Await("scan off", 60s)) << "the engine never ended it";
  ASSERT_TRUE(host.Await("area empty", 30s)) << "cancelled: the empty root";
  Shot("scan-xvfb-cancelled.png");

  // A first scan with no limit makes the index and the tree.
  Click(host, "empty-scan-now");
  ASSERT_TRUE(host.Await("scan on full none", 30s));
  ASSERT_TRUE(host.Await("area chart", 120s)) << "the scan never finished";

  // With an index and a tree: Scan now is incremental, in the capsule.
  {
    store::RootLock lock = HoldLock();
    Click(host, "scan-now");
    ASSERT_TRUE(host.Await("scan on incremental none", 30s));
    Shot("scan-xvfb-capsule.png");
    Click(host, "cross");
    ASSERT_TRUE(host.Await("scan off", 60s));
    lock.Close();
  }
  Shot("scan-xvfb-capsule-cancelled.png");
}

}  // namespace
}  // namespace brevane::views
