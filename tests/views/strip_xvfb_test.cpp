// The off-screen strip measurement against the real window: the top bar
// and the growth strip that view_host shows on an X server at 1000 × 700
// lie where --measure-strip reports them for the same root and size.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "app/entry/test_support.h"
#include "app/records/decode.h"
#include "history_store_xvfb.h"
#include "proc/runner.h"
#include "view_host_process.h"

namespace brevane::views {
namespace {

constexpr char kStripRoot[] = "/Users/jorvin";

using StripXvfbTest = testing::HistoryStoreXvfbTest;

TEST_F(StripXvfbTest, MeasuredFramesMatchTheWindow) {
  using namespace std::chrono_literals;
  // The measurement, off-screen over the same store.
  proc::RunSpec measure;
  measure.argv = {BREVANE_APP, "--measure-strip", "--root", kStripRoot};
  measure.env = ui::testing::EnvWithout(
      {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "HOME", "BREVANE_HOME",
       "BREVANE_FAKE_NOW", "BREVANE_BIN"},
      store_);
  measure.dir = dir_.string();
  measure.limit = std::chrono::seconds(120);
  Result<std::string> out = proc::Output(measure);
  ASSERT_TRUE(out) << out.error().message();
  const kit::Json line = kit::Json::parse(*out);
  EXPECT_EQ(line["width"], 1000);
  const kit::Json& frames = line["frames"];

  testing::Host host;
  ASSERT_TRUE(
      host.Start({"topbar", "--root", kStripRoot, "--size", "1000x700"}, env_));
  ASSERT_TRUE(host.Await("ready ", 60s)) << "no active window";
  // The host reports its frames by name, in order.
  for (const char* name : {"label", "strip", "topbar", "total"}) {
    const auto reported = host.Await(std::string("frame ") + name + " ", 60s);
    ASSERT_TRUE(reported.has_value()) << name;
    const QRect r = testing::ReportedRect(*reported, 2);
    ASSERT_TRUE(frames.contains(name)) << *out;
    EXPECT_EQ(frames[name], kit::Json({r.x(), r.y(), r.width(), r.height()}))
        << name << " " << *reported << " vs " << *out;
  }
}

}  // namespace
}  // namespace brevane::views
