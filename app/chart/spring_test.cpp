#include "app/chart/spring.h"

#include <gtest/gtest.h>

#include <limits>

namespace brevane::kit {
namespace {

constexpr double kFrame = 1.0 / 60;

TEST(SpringTest, StartsAtRestWithItsConstants) {
  const Spring s(0.3);
  EXPECT_EQ(s.value, 0.3);
  EXPECT_EQ(s.velocity, 0);
  EXPECT_EQ(s.stiffness, 170);
  EXPECT_EQ(s.damping, 14);
}

TEST(SpringTest, AtItsTargetStaysSettled) {
  Spring s(0.5);
  for (int i = 0; i < 100; ++i) {
    s.step(0.5, kFrame, false);
    ASSERT_TRUE(s.settled(0.5)) << "frame " << i;
  }
  EXPECT_EQ(s.value, 0.5);
}

TEST(SpringTest, ReduceMotionLandsAtOnce) {
  Spring s(0);
  s.velocity = 3;
  s.step(0.8, kFrame, true);
  EXPECT_EQ(s.value, 0.8);
  EXPECT_EQ(s.velocity, 0);
  EXPECT_TRUE(s.settled(0.8));
}

// Underdamped: the value passes the target before it comes to rest.
TEST(SpringTest, OvershootsThenSettles) {
  Spring s(0);
  double highest = 0;
  int frames = 0;
  while (!s.settled(1) && frames < 600) {
    s.step(1, kFrame, false);
    highest = std::max(highest, s.value);
    ++frames;
  }
  EXPECT_GT(highest, 1.1);
  EXPECT_LT(frames, 120);  // within two seconds
}

// Settled needs both the speed and the distance under their thresholds.
TEST(SpringTest, Settled) {
  const struct {
    double value, velocity;
    bool want;
  } cases[] = {
      {1, 0, true},         {1.0019, -0.0099, true}, {1.0021, 0, false},
      {0.9979, 0, false},   {1, 0.01, false},        {1, -0.01, false},
      {1.0001, 0.5, false},
  };
  for (const auto& c : cases) {
    Spring s(c.value);
    s.velocity = c.velocity;
    EXPECT_EQ(s.settled(1), c.want) << c.value << " " << c.velocity;
  }
}

// One sub-step of h: v += h·(k·(target − x) − c·v), then x += h·v.
TEST(SpringTest, SubstepsAreAtMostFourMilliseconds) {
  const auto oneStep = [](double h) {
    Spring s(h * h * 170);
    s.velocity = h * 170;
    return s;
  };
  Spring once(0);
  once.step(1, 0.004, false);
  EXPECT_DOUBLE_EQ(once.value, oneStep(0.004).value);
  EXPECT_DOUBLE_EQ(once.velocity, oneStep(0.004).velocity);

  Spring twice(0);
  twice.step(1, 0.0041, false);
  Spring halves(0);
  halves.step(1, 0.00205, false);
  halves.step(1, 0.00205, false);
  EXPECT_DOUBLE_EQ(twice.value, halves.value);
  EXPECT_DOUBLE_EQ(twice.velocity, halves.velocity);
}

TEST(SpringTest, BadTimeStepsChangeNothing) {
  for (double dt : {0.0, -kFrame, std::numeric_limits<double>::quiet_NaN(),
                    std::numeric_limits<double>::infinity()}) {
    Spring s(0.25);
    s.velocity = 0.5;
    s.step(1, dt, false);
    EXPECT_EQ(s.value, 0.25) << dt;
    EXPECT_EQ(s.velocity, 0.5) << dt;
  }
}

// A step of a year (a machine woken from sleep) ends, finite and settled.
TEST(SpringTest, AVeryLongStepSettles) {
  Spring s(0);
  s.step(1, 3.2e7, false);
  EXPECT_TRUE(s.settled(1)) << s.value << " " << s.velocity;
}

}  // namespace
}  // namespace brevane::kit
