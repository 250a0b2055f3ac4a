#include "app/forecast/forecast_axis.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/chart/fit_rule.h"

namespace brevane::kit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ForecastAxisTest, SplitsWhenTheHistoryIsShort) {
  const struct {
    const char* name;
    double start, now, end;
    bool fixed;
    double wantEnd;
    bool wantSplit;
  } cases[] = {
      {"end raised to now", 0, 100, 50, false, 100, false},
      {"end raised to now, fixed future", 0, 100, 50, true, 100, true},
      {"history over its share", 0, 100, 150, false, 150, false},
      {"history under its share", 0, 100, 1000, false, 1000, true},
      {"no history", 100, 100, 1000, true, 1000, false},
      {"start after now", 200, 100, 1000, true, 1000, false},
      {"no span", 100, 100, 100, true, 100, false},
      {"not a number", kNaN, 100, 1000, true, 1000, false},
  };
  for (const auto& c : cases) {
    const ForecastAxis a(c.start, c.now, c.end, c.fixed);
    EXPECT_EQ(a.end, c.wantEnd) << c.name;
    EXPECT_EQ(a.split, c.wantSplit) << c.name;
    EXPECT_EQ(a.breakRange().has_value(), c.wantSplit) << c.name;
  }
}

TEST(ForecastAxisTest, Positions) {
  const ForecastAxis split(0, 100, 1000, false);
  for (const auto& [t, x] : {std::pair{0.0, 0.0},
                             {50.0, 0.275},
                             {100.0, 0.55},
                             {550.0, 0.795},
                             {1000.0, 1.0}}) {
    EXPECT_DOUBLE_EQ(split.x(t), x) << t;
    EXPECT_DOUBLE_EQ(split.t(x), t) << x;
  }
  // The gap is all now.
  EXPECT_DOUBLE_EQ(split.t(0.57), 100);
  EXPECT_DOUBLE_EQ(split.t(0.59), 100);
  const auto gap = split.breakRange();
  ASSERT_TRUE(gap);
  EXPECT_DOUBLE_EQ(gap->first, 0.55);
  EXPECT_DOUBLE_EQ(gap->second, 0.59);

  const ForecastAxis plain(0, 100, 150, false);
  EXPECT_DOUBLE_EQ(plain.x(75), 0.5);
  EXPECT_DOUBLE_EQ(plain.t(0.5), 75);
  // Degenerate: (t - start) / (end - start), or 0 without a span.
  EXPECT_DOUBLE_EQ(ForecastAxis(100, 100, 300, true).x(200), 0.5);
  EXPECT_EQ(ForecastAxis(100, 100, 100, true).x(200), 0);
  // A fixed future with nothing after now keeps later times at the edge.
  EXPECT_EQ(ForecastAxis(0, 100, 100, true).x(200), 1);
}

TEST(ForecastAxisTest, HistoryTicks) {
  const double day = 86400;
  const struct {
    const char* name;
    double start, now;
    int n;
    std::vector<double> want;
  } cases[] = {
      // 15 and 30 minutes would give 20 and 10 ticks.
      {"5 hours", 1000, 1000 + 5 * 3600, 6, {3600, 7200, 10800, 14400, 18000}},
      {"ends on a tick", 0, 7200, 2, {0, 3600, 7200}},
      {"40 days",
       0.5,
       40 * day,
       6,
       {604800, 1209600, 1814400, 2419200, 3024000}},
      {"no history", 500, 500, 4, {}},
      {"first tick after now", 3700, 7000, 1, {}},
      {"not a number counts as 0", kNaN, 7200, 4, {0, 1800, 3600, 5400, 7200}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ForecastAxis(c.start, c.now, c.now, false).historyTicks(c.n),
              c.want)
        << c.name;
  }
  // Beyond 30 days a tick: the longest step, however many ticks that is,
  // and a bounded list for a history no sample could have.
  EXPECT_EQ(ForecastAxis(0, 300 * day, 300 * day, false).historyTicks(4).size(),
            11u);
  EXPECT_LE(ForecastAxis(-1e300, 1e300, 1e300, false).historyTicks(4).size(),
            10000u);
}

TEST(FitRuleTest, Rows) {
  const std::vector<double> three{40, 40, 40};
  EXPECT_EQ(FitRule::visible(three, 8, 100), 2);
  EXPECT_EQ(FitRule::visible(three, 8, 136), 3);
  EXPECT_EQ(FitRule::visible(three, 8, 135.5), 3);  // half a point of slack
  EXPECT_EQ(FitRule::visible(three, 8, 135.4), 2);
  EXPECT_EQ(FitRule::visible(three, 8, 10), 0);
  EXPECT_EQ(FitRule::visible({}, 8, 10), 0);

  EXPECT_EQ(FitRule::ideal(three, 8), 136);
  EXPECT_EQ(FitRule::ideal(std::vector<double>{40}, 8), 40);
  EXPECT_EQ(FitRule::ideal({}, 8), 0);

  const auto more = [](int) { return 30.0; };
  const std::vector<double> none;
  const struct {
    std::vector<double> fixed;
    double width;
    int want;
  } cases[] = {
      // 3 chips need 136, 2 and the more-chip 126, 1 and the more-chip 78.
      {{}, 100, 1},   {{}, 136, 3},
      {{}, 126, 2},   {{}, 40, 0},      // the more-chip alone
      {{50}, 100, 0}, {{200}, 100, 0},  // not even the fixed widths fit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitRule::chipsShown(c.fixed, three, more, 8, c.width), c.want)
        << c.width;
  }
  // The more-chip is asked for the number it stands for.
  std::vector<int> asked;
  FitRule::chipsShown(
      none, three,
      [&](int hidden) {
        asked.push_back(hidden);
        return 30.0;
      },
      8, 100);
  EXPECT_EQ(asked, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace brevane::kit
