// The first launch on a system that guards folders (the engine's consent
// switch on), in a real window over the real engine with a fresh store
// and a home with Desktop, Documents, Downloads, Pictures and Music: the
// review shows inline and both routes are walked with clicks. The folder
// route allows the three askable folders one by one and starts the first
// scan; the Full Disk Access route floats the drag panel and ticks when
// the engine reports access. A screenshot after each step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/entry/test_support.h"
#include "view_host_process.h"

namespace brevane::views {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PermissionsXvfbTest : public testing::XvfbHostTest {
 protected:
  void SetUp() override {
    XvfbHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    char pattern[] = "/tmp/brevane-permissions-xvfb-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* d :
         {"Desktop", "Documents", "Downloads", "Pictures", "Music"}) {
      fs::create_directories(home() / d);
      std::ofstream(home() / d / "f") << std::string(5000, 'x');
    }
    for (const char* var :
         {"BREVANE_HOME=", "HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",
          "BREVANE_BIN=", "BREVANE_FAKE_CONSENT="}) {
      std::erase_if(env_,
                    [&](const std::string& v) { return v.starts_with(var); });
    }
    env_.push_back("BREVANE_HOME=" + (dir_ / "store").string());
    env_.push_back("HOME=" + home().string());
    env_.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
    env_.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
    env_.push_back(std::string("BREVANE_BIN=") + BREVANE_BINARY);
    env_.push_back("BREVANE_FAKE_CONSENT=guarded");
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path home() const { return dir_ / "home"; }

  // Starts the main window over the home folder; whether the review opens
  // inline at its overview.
  bool Launch(testing::Host& host) {
    if (!host.Start({"main", "--root", home().string(), "--size", "1100x760"},
                    env_)) {
      return false;
    }
    const std::optional<std::string> ready = host.Await("ready ", 60s);
    if (!ready) return false;
    window_ = ready->substr(6);
    return host.Await("review overview", 60s).has_value();
  }
  // Clicks the review's button with this text once it is reported (and
  // enabled); false when it never is.
  bool Press(testing::Host& host, const std::string& text) {
    const std::string prefix = "button " + text + " ";
    for (;;) {
      const std::optional<std::string> line = host.Await(prefix, 60s);
      if (!line) return false;
      std::istringstream in(line->substr(prefix.size()));
      std::string x, y, enabled;
      in >> x >> y >> enabled;
      if (enabled != "1") continue;
      return XDoTool({"mousemove", "--window", window_, x, y}) &&
             XDoTool({"click", "1"});
    }
  }
  void Shot(const std::string& name) {
    std::this_thread::sleep_for(300ms);  // the repaint after the change
    ui::testing::Screenshot(env_, "permissions-xvfb-" + name + ".png");
  }

  fs::path dir_;
  std::string window_;
};

TEST_F(PermissionsXvfbTest, FolderRouteAllowsOneByOneAndScans) {
  testing::Host host;
  ASSERT_TRUE(Launch(host));
  Shot("overview");
  ASSERT_TRUE(Press(host, "Allow Folders One by One\u2026"));
  ASSERT_TRUE(host.Await("review step 1 of 3"));
  for (const char* step : {"2 of 3", "3 of 3"}) {
    ASSERT_TRUE(Press(host, "Allow")) << step;
    // The folder opens (the test's own): its step is allowed.
    ASSERT_TRUE(Press(host, "Next")) << step;
    ASSERT_TRUE(host.Await(std::string("review step ") + step)) << step;
    Shot(std::string("step-") + step[0]);
  }
  ASSERT_TRUE(Press(host, "Allow"));
  ASSERT_TRUE(Press(host, "Done"));
  ASSERT_TRUE(host.Await("review summary"));
  Shot("summary");
  ASSERT_TRUE(Press(host, "Start the First Scan"));
  ASSERT_TRUE(host.Await("review none"));
  ASSERT_TRUE(host.Await("tree /", 120s)) << "the first scan's tree";
  Shot("scanned");
}

TEST_F(PermissionsXvfbTest, FullDiskAccessRouteFloatsThePanelUntilAccess) {
  testing::Host host;
  ASSERT_TRUE(Launch(host));
  ASSERT_TRUE(Press(host, "Continue with Folder Access"));
  ASSERT_TRUE(host.Await("review step 1 of 1"));
  Shot("step");
  ASSERT_TRUE(Press(host, "Allow"));
  ASSERT_TRUE(host.Await("shown brevane::ui::FDADragHelperView"));
  ASSERT_TRUE(host.Await("button Open System Settings Again"));
  Shot("waiting");
  // The engine's probe finds a place it can open; a poll reports it.
  fs::create_directories(home() / "Library" / "Mail");
  ASSERT_TRUE(host.Await("hidden brevane::ui::FDADragHelperView", 60s));
  ASSERT_TRUE(Press(host, "Done"));
  ASSERT_TRUE(host.Await("review summary"));
  Shot("granted");
  ASSERT_TRUE(Press(host, "Start the First Scan"));
  ASSERT_TRUE(host.Await("tree /", 120s));
}

}  // namespace
}  // namespace brevane::views
