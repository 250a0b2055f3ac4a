// The big jumps of the history, the hover readout and whether the history
// is long enough to draw.
#include <gtest/gtest.h>

#include "app/forecast/forecast_chart.h"

namespace brevane::kit::ForecastChart {
namespace {

constexpr double GiB = 1024.0 * 1024 * 1024;
constexpr double kThreshold = 5 * GiB;
constexpr double kSettle = 1800;

using Annotation = ForecastSeries::Annotation;

// Samples every 10 minutes from t 0, used in GiB.
ForecastSeries Samples(std::vector<double> usedGiB) {
  ForecastSeries s;
  s.state = "filling";
  double t = 0;
  for (double u : usedGiB) {
    s.samples.push_back({t, u * GiB, 0, 0});
    t += 600;
  }
  return s;
}

TEST(ForecastJumpsTest, MergesAndUndoesAnnotations) {
  // Two steps of 4 GiB, the second starting five minutes after the first
  // ends, with samples before, between and after them.
  const std::vector<Annotation> steps{
      {1200, 4 * GiB, 900, "/a"},
      {1800, 4 * GiB, 1500, "/b"},
  };
  const struct {
    const char* name;
    std::vector<double> used;
    std::vector<Jump> want;
  } cases[] = {
      {"kept", {10, 10, 14, 18, 18, 18}, {{1200, 8 * GiB, "/a"}}},
      // 20 minutes after the second's end the disk is back within 2 GiB.
      {"undone", {10, 10, 14, 18, 18, 12}, {}},
      {"undone too late",
       {10, 10, 14, 18, 18, 18, 18, 12},
       {{1200, 8 * GiB, "/a"}}},
  };
  for (const auto& c : cases) {
    ForecastSeries s = Samples(c.used);
    s.annotations = steps;
    EXPECT_EQ(jumps(s, kThreshold, {}, kSettle), c.want) << c.name;
  }

  // Apart by more than the settle time: two groups, each too small.
  ForecastSeries apart = Samples({10, 10});
  apart.annotations = {{1200, 4 * GiB, 900, "/a"}, {9000, 4 * GiB, 3001, "/b"}};
  EXPECT_TRUE(jumps(apart, kThreshold, {}, kSettle).empty());

  // Out of order they are sorted; the largest step names the group; a
  // group whose steps cancel out is too small; no base sample keeps it.
  ForecastSeries mixed;
  mixed.annotations = {{9000, -7 * GiB, std::nullopt, "/free"},
                       {1800, 6 * GiB, 1500, "/big"},
                       {1200, -2 * GiB, 900, std::nullopt},
                       {1200, 3 * GiB, 1100, "/small"},
                       {9300, 6 * GiB, 9100, std::nullopt}};
  EXPECT_EQ(jumps(mixed, kThreshold, {}, kSettle),
            (std::vector<Jump>{{1200, 7 * GiB, "/big"}}));
}

TEST(ForecastJumpsTest, StepsBetweenSamples) {
  const std::vector<NamedGrowth> culprits{{"two", std::int64_t{2} << 30},
                                          {"five", std::int64_t{5} << 30},
                                          {"seven", std::int64_t{7} << 30}};
  // Five and seven are both 1 GiB from a 6 GiB step: the earlier wins.
  EXPECT_EQ(jumps(Samples({10, 16, 16}), kThreshold, culprits, kSettle),
            (std::vector<Jump>{{600, 6 * GiB, "five"}}));
  // No folder grew by at least half the step.
  EXPECT_EQ(jumps(Samples({10, 30, 30}), kThreshold, culprits, kSettle),
            (std::vector<Jump>{{600, 20 * GiB, std::nullopt}}));
  // A fall is nobody's growth.
  EXPECT_EQ(jumps(Samples({16, 10, 10}), kThreshold, culprits, kSettle),
            (std::vector<Jump>{{600, -6 * GiB, std::nullopt}}));
  // Below the threshold, or undone at once.
  EXPECT_TRUE(
      jumps(Samples({10, 14, 14}), kThreshold, culprits, kSettle).empty());
  EXPECT_TRUE(
      jumps(Samples({10, 16, 10}), kThreshold, culprits, kSettle).empty());
  EXPECT_TRUE(jumps(ForecastSeries{}, kThreshold, culprits, kSettle).empty());
}

TEST(ForecastJumpsTest, Readout) {
  ForecastSeries s;
  EXPECT_EQ(readout(s, 0), std::nullopt);
  s.samples = {{1000, 50, 950, 940}};
  EXPECT_EQ(readout(s, 99999), (Readout{1000, 50, 950, 0}));
  s.samples = {{1000, 50, 950, 940},
               {1900, 80, 920, 910},
               {1900, 90, 910, 900},
               {2800, 100, 900, 890}};
  const struct {
    double at;
    Readout want;
  } cases[] = {
      {0, {1000, 50, 950, 0}},
      {1450, {1000, 50, 950, 0}},  // halfway: the earlier
      {1451, {1900, 80, 920, 120}},
      // Of two samples at one time, the first.
      {2349, {1900, 80, 920, 120}},
      {2351, {2800, 100, 900, 40}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readout(s, c.at), c.want) << c.at;
  }
  // A sample before it in the list but not in time gives no rate.
  s.samples = {{2000, 80, 920, 910}, {1000, 50, 950, 940}};
  EXPECT_EQ(readout(s, 1000), (Readout{1000, 50, 950, 0}));
}

TEST(ForecastJumpsTest, EnoughHistory) {
  const struct {
    const char* state;
    double span;
    bool want;
  } cases[] = {
      {"collecting", 1e6, false},
      {"filling", 1799, false},
      {"filling", 1800, true},
      {"not_filling", 7200, true},
  };
  for (const auto& c : cases) {
    ForecastSeries s;
    s.state = c.state;
    s.samples = {{0, 1, 1, 1}, {c.span, 1, 1, 1}};
    EXPECT_EQ(enoughHistory(s), c.want) << c.state << " " << c.span;
  }
  EXPECT_FALSE(enoughHistory(ForecastSeries{.state = "filling"}));
}

}  // namespace
}  // namespace brevane::kit::ForecastChart
