#include <gtest/gtest.h>

#include <limits>

#include "eta/duration.h"
#include "eta/estimator.h"

namespace brevane::eta {
namespace {

TEST(DurationTest, Wording) {
  const struct {
    double seconds;
    const char* want;
  } cases[] = {
      {0, "less than a minute"},
      {59, "less than a minute"},
      {59.9, "less than a minute"},
      {60, "about 1 minute"},
      {89, "about 1 minute"},
      {90, "about 2 minutes"},
      {3569, "about 59 minutes"},
      {3570, "about 1 hour"},
      {4200, "about 1 hour 10 minutes"},
      {4350, "about 1 hour 15 minutes"},
      {7500, "about 2 hours 5 minutes"},
      {7170, "about 2 hours"},  // 1 h 59.5 min: the fives round up to 12
      {35999, "about 10 hours"},
      {36000, "about 10 hours"},
      {37800, "about 11 hours"},
      {54000, "about 15 hours"},
      {-1e300, "less than a minute"},
      {std::numeric_limits<double>::quiet_NaN(), "less than a minute"},
      // Far beyond any real estimate, and never an undefined conversion.
      {1e300, "about 9223372036854774784 hours"},
      {std::numeric_limits<double>::infinity(),
       "about 9223372036854774784 hours"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Duration(c.seconds), c.want) << c.seconds;
  }
}

TEST(EstimatorTest, NoBasisKeepsEstimatingThenStalls) {
  Estimator e;
  EXPECT_EQ(e.Text(), "estimating…");
  EXPECT_FALSE(e.Stalled());
  for (int t = 0; t <= 10; ++t) e.Sample(t, 100.0 * t);
  EXPECT_FALSE(e.Seconds());
  EXPECT_EQ(e.Text(), "estimating…");
  ASSERT_TRUE(e.Rate());
  EXPECT_DOUBLE_EQ(*e.Rate(), 100);
  // The count stops moving: more than ten seconds later it has stalled.
  e.Sample(20, 1000);
  EXPECT_FALSE(e.Stalled());
  e.Sample(20.5, 1000);
  EXPECT_TRUE(e.Stalled());
  EXPECT_EQ(e.Text(), "taking longer than usual");
}

TEST(EstimatorTest, PreviousScanBlendsWithTheWindow) {
  // 600 s and 1,000 folders last time; 500 done with a 30-second window:
  // 0.5 × 600 × 0.5 + 0.5 × 30 × 0.5 ÷ 0.5 = 165 s.
  Estimator e(Previous{600, 1000});
  for (int t = 0; t <= 30; ++t) e.Sample(100 + t, 200 + 10 * t);
  ASSERT_TRUE(e.Seconds());
  EXPECT_DOUBLE_EQ(*e.Seconds(), 165);
  EXPECT_EQ(e.Text(), "about 3 minutes");
  EXPECT_DOUBLE_EQ(e.Expected(), 1000);
}

TEST(EstimatorTest, PreviousScanEarlyAndPastItsCount) {
  Estimator e(Previous{600, 1000});
  e.Sample(0, 10);
  e.Sample(5, 20);  // 2 %: the previous duration alone
  ASSERT_TRUE(e.Seconds());
  EXPECT_DOUBLE_EQ(*e.Seconds(), 600 * 0.98);
  e.Sample(6, 1000);  // reached the previous count
  EXPECT_TRUE(e.Stalled());
  EXPECT_FALSE(e.Seconds());
  EXPECT_EQ(e.Text(), "taking longer than usual");
}

TEST(EstimatorTest, PreviousScanNeedsFoldersDone) {
  Estimator e(Previous{600, 1000});
  e.Sample(0, 0);
  EXPECT_FALSE(e.Seconds());
}

TEST(EstimatorTest, PreviousWithoutCountIsIgnored) {
  Estimator e(Previous{600, 0}, 0);
  e.Sample(0, 5);
  e.Sample(4, 10);
  EXPECT_FALSE(e.Seconds());
  EXPECT_DOUBLE_EQ(e.Expected(), 0);
}

TEST(EstimatorTest, TotalNeedsThreeSecondsOfSamples) {
  Estimator e(std::nullopt, 1000);
  e.Sample(0, 0);
  e.Sample(1, 100);
  e.Sample(2.9, 290);
  EXPECT_FALSE(e.Seconds());  // rate known, window under 3 s
  e.Sample(3, 300);
  ASSERT_TRUE(e.Seconds());
  EXPECT_NEAR(*e.Seconds(), 7, 1e-9);  // 700 left at 100 per second
}

TEST(EstimatorTest, RateIsSmoothedOverTheLastTenSeconds) {
  Estimator e;
  e.Sample(5, 0);
  EXPECT_FALSE(e.Rate());  // one sample spans no time
  e.Sample(5, 0);
  EXPECT_FALSE(e.Rate());
  e.Sample(6, 10);  // 10/s, the first rate
  e.Sample(7, 40);  // 20/s over the window: 0.3 × 20 + 0.7 × 10 = 13
  EXPECT_DOUBLE_EQ(*e.Rate(), 13);
  // The reference is the oldest sample of the last ten seconds.
  e.Sample(16, 40);  // (40 - 10) / 10 from t = 6: 0.3 × 3 + 0.7 × 13
  EXPECT_DOUBLE_EQ(*e.Rate(), 0.3 * 3 + 0.7 * 13);
}

TEST(EstimatorTest, WindowKeepsThirtySeconds) {
  Estimator e(Previous{1000, 100000});
  for (int t = 0; t <= 100; ++t) e.Sample(t, 1000.0 * (t + 1));
  // Window 70..100; 101,000 > count would be over, so stop at t = 98.
  Estimator f(Previous{1000, 200000});
  for (int t = 0; t <= 100; ++t) f.Sample(t, 1000.0 * (t + 1));
  // fraction 0.505, window span 30.
  const double frac = 101000.0 / 200000;
  EXPECT_NEAR(*f.Seconds(),
              0.5 * 1000 * (1 - frac) + 0.5 * 30 * (1 - frac) / frac, 1e-9);
  EXPECT_TRUE(e.Stalled());
}

}  // namespace
}  // namespace brevane::eta
