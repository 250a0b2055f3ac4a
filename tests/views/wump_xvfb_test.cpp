// The pig of blocks in a real window over the real engine, on a disk the
// engine is told is 96 % full: the pig lies fallen and bursts, so two
// screenshots taken apart differ; a click on a horizon chip chooses it and
// the caption says so.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <filesystem>
#include <sstream>

#include "app/entry/test_support.h"
#include "app/ui/style/view_render.h"
#include "view_host_process.h"

namespace brevane::views {
namespace {

namespace fs = std::filesystem;

class WumpXvfbTest : public testing::XvfbHostTest {
 protected:
  void SetUp() override {
    XvfbHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    char dir[] = "/tmp/brevane-wump-xvfb-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    fs::create_directories(dir_ / "home");
    std::erase_if(env_, [](const std::string& var) {
      for (const char* name : {"BREVANE_HOME=", "HOME=", "BREVANE_BIN=",
                               "BREVANE_FAKE_DATA_VOLUME="}) {
        if (var.starts_with(name)) return true;
      }
      return false;
    });
    env_.insert(env_.end(),
                {"BREVANE_HOME=" + (dir_ / "store").string(),
                 "HOME=" + (dir_ / "home").string(),
                 std::string("BREVANE_BIN=") + BREVANE_BINARY,
                 // capacity, free, avail: 96 % full.
                 "BREVANE_FAKE_DATA_VOLUME=1000000000000,40000000000,"
                 "40000000000"});
  }
  void TearDown() override {
    xvfb_.End();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  fs::path dir_;
};

// The chip's centre from its report line "chip LABEL X Y" (a label may
// hold a space: the last two words are the point).
QPoint ChipCentre(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return {std::stoi(words[words.size() - 2]), std::stoi(words.back())};
}

TEST_F(WumpXvfbTest, TheBurstingPigMovesAndAChipChoosesTheHorizon) {
  using namespace std::chrono_literals;
  testing::Host host;
  ASSERT_TRUE(host.Start(
      {"wump", "--root", (dir_ / "home").string(), "--size", "900x600"}, env_));
  ASSERT_TRUE(host.Await("ready ", 60s)) << "no window";
  EXPECT_TRUE(host.Await("caption 96 % full, popping", 60s))
      << "the status never said how full the disk is";
  const auto chip = host.Await("chip 24 h ", 60s);
  ASSERT_TRUE(chip.has_value()) << "no chips reported";

  // A pig in motion draws a new picture soon, however loaded the machine.
  const QImage first = ui::testing::Screenshot(env_, "wump-xvfb-1.png");
  ASSERT_FALSE(first.isNull());
  const QByteArray firstBytes = ui::testing::PNGBytes(first);
  const auto moved = [&](const QImage& shot) {
    return ui::testing::PNGBytes(shot) != firstBytes;
  };
  const QImage second = testing::ScreenshotWhen(env_, "wump-xvfb-2.png", moved);
  ASSERT_FALSE(second.isNull());
  EXPECT_TRUE(moved(second)) << "the pig stood still";

  const QPoint at = ChipCentre(*chip);
  ASSERT_TRUE(
      XDoTool({"mousemove", std::to_string(at.x()), std::to_string(at.y())}) &&
      XDoTool({"click", "1"}));
  // Without a forecast the pig shows now under the horizon's name.
  EXPECT_TRUE(host.Await("caption In 24 h: 96 % full, popping", 20s))
      << "the click chose no horizon";
  // Kept to be looked at: the first picture drawn after the new caption.
  const QByteArray before = ui::testing::PNGBytes(second);
  EXPECT_FALSE(testing::ScreenshotWhen(env_, "wump-xvfb-24h.png",
                                       [&](const QImage& shot) {
                                         return ui::testing::PNGBytes(shot) !=
                                                before;
                                       })
                   .isNull());
}

}  // namespace
}  // namespace brevane::views
