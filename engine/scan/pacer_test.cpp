/*
 * Checks the pacer's arithmetic and its loop without real waiting. FakePacer swaps the clock, the
 * CPU reading and the sleep for lambdas over its own fields, so a sleep moves time forward at once
 * and is recorded; tests set t and cpu, call wait and compare the recorded sleeps. The last two go
 * through newPacer and paceCap instead.
 */
#include "scan/pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace brevane::scan {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A pacer on a fake clock: sleeping advances it; the CPU used is fixed.
struct FakePacer {
  std::shared_ptr<pacer> p;
  pacer::Clock::time_point t;
  Duration cpu{0};
  std::vector<Duration> sleeps;

  // The lambdas capture this, so a FakePacer must stay where it was built. The CPU clock starts at
  // 7 s, not 0, so a wait that did not subtract cpu0 would show up as extra sleep.
  explicit FakePacer(double cores) {
    p = std::make_shared<pacer>();
    p->cores = cores;
    p->start = t = pacer::Clock::time_point() + seconds(100);
    p->cpu0 = seconds(7);
    p->now = [this] { return t; };
    p->usage = [this](Duration) { return p->cpu0 + cpu; };
    p->sleep = [this](Duration d) {
      sleeps.push_back(d);
      t += d;
    };
  }
};

TEST(PacerTest, NoSleepWithinTheShare) {
  FakePacer f(2);
  f.t += seconds(1);
  f.cpu = seconds(2);  // exactly 2 cores for 1 s
  int beats = 0;
  EXPECT_TRUE(f.p->wait(
      {}, [&] { ++beats; }, milliseconds(250)));
  EXPECT_TRUE(f.sleeps.empty());
  EXPECT_EQ(beats, 0);
}

TEST(PacerTest, SleepsOffTheExcessInCappedSteps) {
  FakePacer f(1);
  f.t += seconds(1);
  f.cpu = milliseconds(1600);  // 600 ms ahead of one core
  int beats = 0;
  ASSERT_TRUE(f.p->wait(
      {}, [&] { ++beats; }, milliseconds(250)));
  // 601 ms capped to 250, then 351 capped to 250, then 101 ms.
  std::vector<Duration> want = {milliseconds(250), milliseconds(250),
                                milliseconds(101)};
  // After the last sleep 1,601 ms have passed, which allow more than the 1,600 ms used, and the
  // loop ends.
  EXPECT_EQ(f.sleeps, want);
  EXPECT_EQ(beats, 3);
  EXPECT_EQ(Duration(f.p->slept.load()), milliseconds(601));
}

TEST(PacerTest, ExcessIsDividedByCores) {
  FakePacer f(0.5);
  f.t += seconds(2);
  f.cpu = milliseconds(1100);  // allowed 1 s: 100 ms ahead at half a core
  ASSERT_TRUE(f.p->wait({}, {}, seconds(10)));
  ASSERT_FALSE(f.sleeps.empty());
  EXPECT_EQ(f.sleeps[0], milliseconds(201));
}

TEST(PacerTest, CancelledContextEndsTheWait) {
  FakePacer f(1);
  f.cpu = seconds(60);
  int checks = 0;
  auto ctx = [&]() -> Status {
    if (++checks > 2) return Fail("context canceled");
    return {};
  };
  Status s = f.p->wait(ctx, {}, milliseconds(250));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "context canceled");
  // The check comes before the sleep: two checks pass, with a sleep after each, and the third
  // fails.
  EXPECT_EQ(f.sleeps.size(), 2u);
}

TEST(PacerTest, PaceUsageReplacesTheCPUClock) {
  Duration seen{-1};
  // 25 % of 4 CPUs is 1 core. With no CPU used the first pass returns; seen starts at -1 to show
  // that the callback ran.
  auto p = newPacer(25, 4, [&](Duration elapsed) {
    seen = elapsed;
    return Duration::zero();
  });
  EXPECT_DOUBLE_EQ(p->cores, 1.0);
  EXPECT_EQ(p->cpu0, Duration::zero());
  EXPECT_TRUE(p->wait({}, {}, milliseconds(250)));
  EXPECT_GE(seen, Duration::zero());
}

TEST(PacerTest, CapIsQuarterOfDirTimeoutAtMost250ms) {
  EXPECT_EQ(paceCap(seconds(60)), milliseconds(250));
  EXPECT_EQ(paceCap(milliseconds(400)), milliseconds(100));
}

}  // namespace
}  // namespace brevane::scan
