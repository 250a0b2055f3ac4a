// The Settings form in a real window over the real engine in a store of
// the test's own: a picker, a throttle segment and the battery switch
// driven with the pointer and keys, each change read back from the
// engine's `config get --json`; screenshots dark and light, tall and
// short (the form then scrolls).
#include <gtest/gtest.h>

#include <QColor>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "app/entry/test_support.h"
#include "proc/runner.h"
#include "view_host_process.h"

namespace brevane::views {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A control as the host reports it.
struct Control {
  std::string value;
  bool enabled = true;
  int x = 0;
  int y = 0;
};

// "control NAME = VALUE[ (disabled)] @ X Y" or "segment LEVEL @ X Y".
std::optional<Control> Parse(const std::string& line) {
  const std::size_t eq = line.find(" = ");
  const std::size_t at = line.rfind(" @ ");
  if (at == std::string::npos) return std::nullopt;
  Control c;
  if (eq != std::string::npos) {
    c.value = line.substr(eq + 3, at - eq - 3);
    if (c.value.ends_with(" (disabled)")) {
      c.enabled = false;
      c.value.resize(c.value.size() - 11);
    }
  }
  std::istringstream in(line.substr(at + 3));
  in >> c.x >> c.y;
  return c;
}

class SettingsXvfbTest : public testing::XvfbHostTest {
 protected:
  void SetUp() override {
    XvfbHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    char pattern[] = "/tmp/brevane-settings-xvfb-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "home");
    for (const char* var : {"BREVANE_HOME=", "HOME=", "XDG_CONFIG_HOME=",
                            "XDG_DATA_HOME=", "BREVANE_BIN="}) {
      std::erase_if(env_,
                    [&](const std::string& v) { return v.starts_with(var); });
    }
    env_.push_back("BREVANE_HOME=" + (dir_ / "store").string());
    env_.push_back("HOME=" + (dir_ / "home").string());
    env_.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
    env_.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
    env_.push_back(std::string("BREVANE_BIN=") + BREVANE_BINARY);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Starts the form; its interval picker once the settings are read (the
  // picker enabled), none when they never are.
  std::optional<Control> Launch(testing::Host& host, bool light,
                                const std::string& size) {
    std::vector<std::string> args{"settings", "--size", size};
    if (light) args.insert(args.end(), {"--appearance", "light"});
    if (!host.Start(args, env_)) return std::nullopt;
    // The form may report before the window is ready: those lines stay.
    const std::optional<std::string> ready = host.AwaitKeeping("ready ", 60s);
    if (!ready) return std::nullopt;
    window_ = ready->substr(6);
    return Await(host, "control interval = ", 60s);
  }
  // The next report of a control (or segment) line that starts with
  // prefix, and is enabled.
  std::optional<Control> Await(testing::Host& host, const std::string& prefix,
                               std::chrono::milliseconds limit = 60s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      const std::optional<std::string> line = host.Await(
          prefix, std::chrono::duration_cast<std::chrono::milliseconds>(
                      until - std::chrono::steady_clock::now()));
      if (!line) return std::nullopt;
      std::optional<Control> c = Parse(*line);
      if (c && c->enabled) return c;
    }
    return std::nullopt;
  }
  bool Click(const Control& c) {
    return XDoTool({"mousemove", "--window", window_, std::to_string(c.x),
                    std::to_string(c.y)}) &&
           XDoTool({"click", "1"});
  }
  // The engine's settings in the test's store.
  nlohmann::json Config() {
    proc::RunSpec run;
    run.argv = {BREVANE_BINARY, "config", "get", "--json"};
    run.env =
        std::vector<std::string>{"HOME=" + (dir_ / "home").string(),
                                 "BREVANE_HOME=" + (dir_ / "store").string()};
    run.limit = 60s;
    const auto out = proc::Output(run);
    if (!out) return nullptr;
    return nlohmann::json::parse(*out, nullptr, false);
  }
  QImage Shot(
      const std::string& name, const std::function<bool(const QImage&)>& holds =
                                   [](const QImage&) { return true; }) {
    return testing::ScreenshotWhen(env_, "settings-xvfb-" + name + ".png",
                                   holds);
  }

  fs::path dir_;
  std::string window_;
};

// Whether the screen shows a bright knob at x (the switch's end).
bool KnobAt(const QImage& shot, int x, int y) {
  return !shot.isNull() && shot.pixelColor(x, y).lightness() > 200;
}

TEST_F(SettingsXvfbTest, APickerASegmentAndTheSwitchReachTheEngine) {
  testing::Host host;
  const std::optional<Control> interval = Launch(host, false, "540x780");
  ASSERT_TRUE(interval);
  EXPECT_EQ(interval->value, "1h");
  Shot("dark-loaded");

  // The interval picker: opened with a click, the next entry chosen with
  // the keys.
  ASSERT_TRUE(Click(*interval));
  ASSERT_TRUE(XDoTool({"key", "--delay", "100", "Down", "Return"}));
  ASSERT_TRUE(Await(host, "control interval = 6h"));
  EXPECT_EQ(Config()["scan_every"], "6h");
  // The switch enabled again: the change has ended (one at a time).
  ASSERT_TRUE(Await(host, "control battery = on"));
  Shot("dark-interval");

  const std::optional<Control> segment = Await(host, "segment 25 ");
  ASSERT_TRUE(segment);
  ASSERT_TRUE(Click(*segment));
  ASSERT_TRUE(Await(host, "control throttle = 25"));
  EXPECT_EQ(Config()["throttle"], "25");
  const QImage throttled = Shot("dark-throttle", [&](const QImage& s) {
    return s.pixelColor(segment->x - 12, segment->y).red() > 200;
  });
  EXPECT_GT(throttled.pixelColor(segment->x - 12, segment->y).red(), 200)
      << "the chosen level fills with the accent";

  const std::optional<Control> battery = Await(host, "control battery = on");
  ASSERT_TRUE(battery);
  ASSERT_TRUE(Click(*battery));
  ASSERT_TRUE(Await(host, "control battery = off"));
  EXPECT_TRUE(Config()["battery_min_percent"].is_null());
  // Off: the knob at the leading end.
  const QImage off = Shot("dark-battery-off", [&](const QImage& s) {
    return KnobAt(s, battery->x - 8, battery->y);
  });
  EXPECT_TRUE(KnobAt(off, battery->x - 8, battery->y));
}

TEST_F(SettingsXvfbTest, LightTallAndShort) {
  for (const char* size : {"540x780", "540x420"}) {
    SCOPED_TRACE(size);
    testing::Host host;
    ASSERT_TRUE(Launch(host, true, size));
    const std::optional<Control> battery = Await(host, "control battery = ");
    ASSERT_TRUE(battery);
    // The switch is on (the engine's default): its knob at the end.
    const QImage shot =
        Shot(std::string("light-") + size, [&](const QImage& s) {
          return std::string(size) == "540x420" ||
                 KnobAt(s, battery->x + 8, battery->y);
        });
    EXPECT_FALSE(shot.isNull());
  }
}

}  // namespace
}  // namespace brevane::views
