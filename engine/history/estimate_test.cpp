/*
 * Checks the duration estimates on short hand-made histories, listed oldest first as the functions
 * expect. The cases cover measured and scaled levels, the choice of the base level, the two forms
 * of having no estimate (no map, or an empty one), which runs count, and the limit of five runs.
 */
#include "history/estimate.h"

#include <gtest/gtest.h>

#include "history/history_test_util.h"

namespace brevane::history {
namespace {

using testing::MakeRun;

TEST(EstimateTest, OneRunAtTwentyFiveGivesTheCurve) {
  // 1,000,000 entries in 400 s are 2500/s, the one measured rate, so the other four levels are
  // scaled from "25".
  const std::vector<history::Run> runs = {MakeRun("full", "25", 400, 1000000)};
  auto etas = ETAs(runs, "full");
  ASSERT_TRUE(etas);
  ASSERT_EQ(etas->size(), 5u);
  const struct {
    const char* level;
    double seconds;
    const char* source;
  } want[] = {
      {"25", 400, "history"},
      {"none", 1000000.0 / 2500 * 1.0 / 1.2, "curve"},  // ≈ 333.3
      {"75", 1000000.0 / 2500 * 1.0 / 1.2, "curve"},
      {"50", 1000000.0 / 2500 * 1.1 / 1.2, "curve"},
      {"10", 1000000.0 / 2500 * 2.3 / 1.2, "curve"},  // ≈ 766.7
  };
  for (const auto& w : want) {
    const ETA& e = etas->at(w.level);
    EXPECT_NEAR(e.Seconds, w.seconds, 1e-9) << w.level;
    EXPECT_EQ(e.Source, w.source) << w.level;
    EXPECT_EQ(e.Runs, 1) << w.level;
  }
  // Plain numbers back up the formulas in the table; they are rounded to three decimals, hence the
  // wider tolerance.
  EXPECT_NEAR(etas->at("none").Seconds, 333.333, 1e-3);
  EXPECT_NEAR(etas->at("10").Seconds, 766.667, 1e-3);
  // Runs of another mode are not borrowed.
  EXPECT_FALSE(ETAs(runs, "incremental"));
}

// "none" and "50" tie at two runs each. "none" becomes the base because Levels lists it first,
// although a "50" run opens the history.
TEST(EstimateTest, CurveBaseIsTheMostRunsFirstInLevelOrder) {
  const std::vector<history::Run> runs = {
      MakeRun("full", "50", 110, 1000),    // 9.09/s
      MakeRun("full", "none", 100, 1000),  // 10/s
      MakeRun("full", "50", 110, 1000),
      MakeRun("full", "none", 100, 1000),
  };
  auto etas = ETAs(runs, "full");
  ASSERT_TRUE(etas);
  EXPECT_EQ(etas->at("none").Source, "history");
  EXPECT_EQ(etas->at("50").Source, "history");
  EXPECT_EQ(etas->at("25").Source, "curve");
  EXPECT_EQ(etas->at("25").Runs, 2);
  EXPECT_NEAR(etas->at("25").Seconds, 100 * 1.2, 1e-9);  // from "none"
}

// The older run has a usable rate, but the size is taken from the latest finished run alone.
TEST(EstimateTest, LatestRunWithoutEntriesGivesNothing) {
  const std::vector<history::Run> runs = {MakeRun("full", "none", 100, 1000),
                                          MakeRun("full", "none", 5, 0)};
  EXPECT_FALSE(ETAs(runs, "full"));
}

// The 1000 entries pass the size check in ETAs, while the zero duration keeps the run out of Rate.
TEST(EstimateTest, FinishedRunWithoutRateGivesAnEmptyMap) {
  const std::vector<history::Run> runs = {MakeRun("full", "none", 0, 1000)};
  auto etas = ETAs(runs, "full");
  ASSERT_TRUE(etas);
  EXPECT_TRUE(etas->empty());
}

// A "timed_out" run counts as finished; "cancelled" and "error" runs do not. That leaves 100 s and
// 300 s, whose median is 200 s.
TEST(EstimateTest, UnfinishedRunsDoNotCount) {
  const std::vector<history::Run> runs = {
      MakeRun("full", "none", 100, 1000),
      MakeRun("full", "none", 7, 50, "cancelled"),
      MakeRun("full", "none", 300, 3000, "timed_out"),
      MakeRun("full", "none", 1, 1, "error"),
  };
  EXPECT_EQ(TypicalDuration(runs, "full"), std::chrono::seconds(200));
  auto etas = ETAs(runs, "full");
  ASSERT_TRUE(etas);
  // Sized by the timed-out run's 3,000 entries at the median of 10/s.
  EXPECT_NEAR(etas->at("none").Seconds, 300, 1e-9);
  EXPECT_EQ(etas->at("none").Runs, 2);
}

TEST(EstimateTest, RateAndTypicalUseTheNewestFiveAndTheMedian) {
  std::vector<history::Run> runs;
  // Oldest first: a slow outlier that falls out of the newest five.
  runs.push_back(MakeRun("full", "none", 1000, 1000));
  for (double s : {10.0, 20.0, 30.0, 40.0, 50.0}) {
    runs.push_back(MakeRun("full", "none", s, 1000));
  }
  // The newest run of all has another mode and is skipped without taking one of the five places.
  runs.push_back(MakeRun("incremental", "none", 2, 1000));
  // The median of 10 to 50 s; with the 1000 s run included it would be 35.
  EXPECT_EQ(TypicalDuration(runs, "full"), std::chrono::seconds(30));
  auto [n, rate] = Rate(runs, "full", "none");
  EXPECT_EQ(n, 5);
  // The rates are 100, 50, 33.3, 25 and 20 per second, so the middle one belongs to the 30 s run.
  EXPECT_DOUBLE_EQ(rate, 1000.0 / 30);
  EXPECT_EQ(Rate(runs, "full", "25"), std::make_pair(0, 0.0));
  EXPECT_EQ(TypicalDuration(runs, "incremental"), std::chrono::seconds(2));
  EXPECT_EQ(TypicalDuration({}, "full"), std::chrono::nanoseconds(0));
  // An even count averages the middle two.
  runs.push_back(MakeRun("incremental", "none", 4, 1000));
  EXPECT_EQ(TypicalDuration(runs, "incremental"), std::chrono::seconds(3));
}

// Exact comparison works because levelFactor returns these same literals without arithmetic.
TEST(EstimateTest, LevelFactors) {
  EXPECT_EQ(levelFactor("none"), 1.0);
  EXPECT_EQ(levelFactor("75"), 1.0);
  EXPECT_EQ(levelFactor("50"), 1.1);
  EXPECT_EQ(levelFactor("25"), 1.2);
  EXPECT_EQ(levelFactor("10"), 2.3);
}

}  // namespace
}  // namespace brevane::history
