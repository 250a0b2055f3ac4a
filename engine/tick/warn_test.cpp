/*
 * Exercises the gate through a real file in a temporary directory, then checks the notification
 * wording for each of its three reasons. The gate test is one sequence: each step depends on the
 * record left by the step before.
 */
#include "tick/warn.h"

#include <gtest/gtest.h>

#include "files/temp_dir_for_test.h"

namespace brevane::tick {
namespace {

using files::testing::ReadText;
using files::testing::TempDir;
using files::testing::WriteText;

TEST(ShouldWarn, TheGateRule) {
  TempDir dir;
  LoadedGate g = LoadGate(dir.path());
  ASSERT_TRUE(g.status);
  const std::int64_t ten = 36'000;
  EXPECT_FALSE(ShouldWarn(1, g, ten));
  EXPECT_TRUE(ShouldWarn(2, g, ten));
  ASSERT_TRUE(g.gate.RecordSent(2, ten));
  EXPECT_EQ(ReadText(dir.path() + "/notify.json"),
            "{\"LastSent\":36000,\"Severity\":2}");
  // Reloading makes the next checks use what the file holds, not what RecordSent left in memory.
  g = LoadGate(dir.path());
  EXPECT_FALSE(ShouldWarn(2, g, ten + 300));
  EXPECT_FALSE(ShouldWarn(2, g, ten + 21'599));
  EXPECT_TRUE(ShouldWarn(2, g, ten + 21'600));
  // 300 seconds is far short of the wait, so only the rise from 2 to 3 lets this through.
  EXPECT_TRUE(ShouldWarn(3, g, ten + 300));
  // After a warning at 3, a 2 waits the 6 hours.
  ASSERT_TRUE(g.gate.RecordSent(3, ten + 300));
  EXPECT_FALSE(ShouldWarn(2, LoadGate(dir.path()), ten + 600));
  // A send time ahead of now (the clock was ahead) holds nothing back.
  ASSERT_TRUE(g.gate.RecordSent(2, ten + 86'400));
  // The record says 122,400 while now is 36,600.
  EXPECT_TRUE(ShouldWarn(2, LoadGate(dir.path()), ten + 600));
  // A damaged gate permits the warning.
  WriteText(dir.path() + "/notify.json", "{\"LastSent\":\"x\"}");
  g = LoadGate(dir.path());
  EXPECT_FALSE(g.status);
  EXPECT_TRUE(ShouldWarn(2, g, ten + 600));
}

TEST(NotificationBody, Texts) {
  forecast::Result e;
  e.Avail = 12'340'000'000;
  e.Reserve = 20'000'000'000;
  EXPECT_EQ(NotificationBody("", "~/x +3.0 GB", e),
            "12.3 GB available; reserve 20.0 GB. Disk space is below the "
            "safety reserve. Biggest growth (24 h): ~/x +3.0 GB.");
  // Available space now exceeds the reserve, so Filling decides the sentence; 90 minutes prints as
  // 1.5 hours. The empty culprit drops the growth part although a window is given.
  e.Avail = 30'000'000'000;
  e.Filling = true;
  e.ETAReserve = std::chrono::minutes(90);
  EXPECT_EQ(NotificationBody("last 55 min", "", e),
            "30.0 GB available; reserve 20.0 GB. Reserve reached in about 1.5 "
            "hours at the current rate.");
  e.Filling = false;
  EXPECT_EQ(NotificationBody("", "", e),
            "30.0 GB available; reserve 20.0 GB. Available space has fallen "
            "sharply in the last 24 hours.");
}

}  // namespace
}  // namespace brevane::tick
