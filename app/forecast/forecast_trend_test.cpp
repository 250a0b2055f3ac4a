// Trends, projections, segments, fans and the vertical range of the
// forecast graph.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/forecast/forecast_chart.h"

namespace brevane::kit::ForecastChart {
namespace {

using Crossings = ForecastSeries::Crossings;
constexpr double kTrendNaN = std::numeric_limits<double>::quiet_NaN();

// An hour of history ending at t 3600 with 500 of 1000 bytes used.
ForecastSeries Hour(double used = 500) {
  ForecastSeries s;
  s.state = "filling";
  s.window = "24h";
  s.capacity = 1000;
  s.reserve = 100;
  s.samples = {{0, 100, 900, 900}, {3600, used, 1000 - used, 1000 - used}};
  return s;
}

Trend Rate(double slope, std::optional<Crossings> crossings = std::nullopt) {
  return {"24h", true, slope, crossings};
}

TEST(ForecastTrendTest, FallsBackOnTheNearestFit) {
  ForecastSeries s = Hour();
  s.fit.window = "24h";
  s.fit.slopePerHour = 9;
  s.fit.slopes = {{"24h", 2}, {"7d", 1}, {"6h", 4}};
  s.fit.crossings = {{"6h", {10, 20}}};
  s.crossings = Crossings{30, 40};
  const struct {
    std::map<std::string, double> slopes;
    const char* asked;
    Trend want;
  } cases[] = {
      {{{"24h", 2}, {"7d", 1}, {"6h", 4}},
       "6h",
       {"6h", true, 4, Crossings{10, 20}}},
      {{{"24h", 2}, {"7d", 1}}, "6h", {"24h", false, 2, Crossings{30, 40}}},
      // A window that is not primary and has no crossings entry has none.
      {{{"24h", 2}, {"7d", 1}}, "7d", {"7d", true, 1, std::nullopt}},
      {{{"7d", 1}}, "all", {"7d", false, 1, std::nullopt}},
      // No fallbacks for 1h: the primary trend with the badge's crossings.
      {{{"24h", 2}, {"7d", 1}}, "1h", {"24h", false, 9, Crossings{30, 40}}},
      {{}, "24h", {"24h", true, 9, Crossings{30, 40}}},
  };
  for (const auto& c : cases) {
    s.fit.slopes = c.slopes;
    EXPECT_EQ(trend(s, c.asked), c.want) << c.asked;
  }
  EXPECT_EQ(badge(s, "24h"), (Trend{"24h", true, 9, Crossings{30, 40}}));
  EXPECT_EQ(badge(s, std::nullopt).own, false);
}

TEST(ForecastTrendTest, Projection) {
  const struct {
    const char* name;
    double used;
    Trend trend;
    Projection want;
  } cases[] = {
      {"rising",
       500,
       Rate(100),
       {true, 21600, 18000, {{3600, 500}, {21600, 1000}}}},
      {"already full",
       1000,
       Rate(100),
       {true, 3600, 3600, {{3600, 1000}, {3600, 1000}}}},
      {"falling",
       500,
       Rate(-500),
       {false, std::nullopt, std::nullopt, {{3600, 500}, {90000, 500}}}},
      {"no rate",
       500,
       Rate(kTrendNaN),
       {false, std::nullopt, std::nullopt, {{3600, 500}, {90000, 500}}}},
      {"known times win",
       500,
       Rate(100, Crossings{7000, 6000}),
       {true, 7000, 6000, {{3600, 500}, {7000, 1000}}}},
      // A document's crossing with a flat trend: no reserve time is made
      // up from the rate (it would divide by zero).
      {"known full, flat",
       500,
       Rate(0, Crossings{50000, std::nullopt}),
       {true, 50000, std::nullopt, {{3600, 500}, {50000, 1000}}}},
      {"known full, falling, reserve reached",
       950,
       Rate(-40, Crossings{50000, std::nullopt}),
       {true, 50000, 3600, {{3600, 950}, {50000, 1000}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(projection(Hour(c.used), c.trend), c.want) << c.name;
  }
  EXPECT_EQ(projection(ForecastSeries{}, Rate(100)), Projection{});

  // The level line is as long as the history when that is over a day.
  ForecastSeries week = Hour();
  week.samples.front().t = -200000;
  EXPECT_EQ(projection(week, Rate(0)).line.back(), (Point{207200, 500}));
  // A rate of a byte a century stays on the app's dates.
  const Projection slow = projection(Hour(), Rate(1e-300));
  EXPECT_TRUE(std::isfinite(*slow.fullAt));
  // The one-argument form follows the window the document was asked for.
  ForecastSeries asked = Hour();
  asked.fit.slopes = {{"24h", 100}, {"6h", -5}};
  EXPECT_EQ(projection(asked).fullAt, 21600);
}

TEST(ForecastTrendTest, Segment) {
  using End = Segment::End;
  const struct {
    const char* name;
    double used;
    Trend trend;
    double until;
    std::optional<Segment> want;
  } cases[] = {
      {"reaches full on the chart", 500, Rate(100), 30000,
       Segment{{3600, 500}, {21600, 1000}, End::full(21600)}},
      {"full already", 1000, Rate(100), 9000,
       Segment{{3600, 1000}, {3600, 1000}, End::full(3600)}},
      // Full 10 hours on, the edge 5 hours on: halfway to the capacity.
      {"off the chart", 500, Rate(0, Crossings{39600, std::nullopt}), 21600,
       Segment{{3600, 500}, {21600, 750}, End::offChart(39600)}},
      {"falling", 500, Rate(-100), 3600 + 2 * 3600,
       Segment{{3600, 500}, {10800, 300}, End::flat()}},
      {"falling, held at 0", 500, Rate(-500), 3600 + 10 * 3600,
       Segment{{3600, 500}, {39600, 0}, End::flat()}},
      {"rising but not filling without a rate", 500, Rate(kTrendNaN), 7200,
       Segment{{3600, 500}, {7200, 500}, End::flat()}},
      {"edge before the newest sample", 500, Rate(100), 3600, std::nullopt},
      {"edge unknown", 500, Rate(100), kTrendNaN, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(segment(Hour(c.used), c.trend, c.until), c.want) << c.name;
  }
  EXPECT_EQ(segment(ForecastSeries{}, Rate(100), 1e9), std::nullopt);
  // Above the capacity a flat line is held to it.
  EXPECT_EQ(segment(Hour(1200), Rate(-1), 7200)->to.used, 1000);
}

TEST(ForecastTrendTest, Fan) {
  ForecastSeries s = Hour();
  s.fit.slopePerHour = 10;
  s.fit.slopes = {{"1h", -1000}, {"24h", 50}, {"7d", 200}};
  const double until = 3600 + 24 * 3600;
  const std::vector<FanPoint> all = fan(s, until, 24);
  ASSERT_EQ(all.size(), 25u);
  EXPECT_EQ(all.front(), (FanPoint{3600, 500, 500}));
  EXPECT_EQ(all[1], (FanPoint{7200, 0, 700}));
  EXPECT_EQ(all.back(), (FanPoint{until, 0, 1000}));

  const std::vector<FanPoint> some =
      fan(s, until, 24, std::set<std::string>{"24h", "7d"});
  EXPECT_EQ(some[1], (FanPoint{7200, 510, 700}));

  EXPECT_EQ(fan(s, until, 0), (std::vector<FanPoint>{{3600, 500, 500}}));
  EXPECT_EQ(fan(s, until, -3).size(), 1u);
  EXPECT_TRUE(fan(s, 3600, 24).empty());
  EXPECT_TRUE(fan(ForecastSeries{}, until, 24).empty());

  EXPECT_EQ(fanWindows(s, "all"), (std::set<std::string>{"24h", "7d"}));
  s.fit.slopes["all"] = 1;
  EXPECT_EQ(fanWindows(s, "all"), (std::set<std::string>{"24h", "7d", "all"}));
  EXPECT_EQ(fanWindows(s, "7d"), (std::set<std::string>{"24h", "7d"}));
  EXPECT_EQ(fanLegend(fanWindows(s, "all")), "24 h to whole-history trends");
  EXPECT_EQ(fanLegend(fanWindows(s, "7d")), "24 h to 7 d trends");
}

TEST(ForecastTrendTest, VerticalRange) {
  ForecastSeries two = Hour(200);
  two.samples.front().used = 100;
  ForecastSeries over = Hour(1500);
  over.samples.front().used = 1400;
  ForecastSeries collecting;
  collecting.window = "24h";
  ForecastSeries rising = Hour();
  rising.fit.slopes = {{"24h", 100}};
  const struct {
    const char* name;
    const ForecastSeries& series;
    std::vector<std::string> windows;
    double until;
    bool free;
    Range want;
  } cases[] = {
      {"free, nothing", ForecastSeries{}, {}, 0, true, {0, 1.05}},
      {"used", two, {}, 0, false, {90, 1054.6}},
      {"free", two, {}, 0, true, {0, 900 * 1.05}},
      // The 24 h trend reaches full before the edge: the capacity counts.
      {"used, trend", rising, {"24h"}, 1e6, false, {90, 1000 + 910 * 0.06}},
      {"free, trend", rising, {"24h"}, 1e6, true, {0, 900 * 1.05}},
      // While collecting the engine sends capacity 0.
      {"collecting", collecting, {"24h", "7d"}, 1e6, false, {0, 1}},
      {"over the capacity", over, {}, 0, false, {1260, 1500 * 1.06}},
  };
  for (const auto& c : cases) {
    const Range r = yDomain(c.series, c.windows, c.until, c.free);
    EXPECT_NEAR(r.lower, c.want.lower, 1e-9) << c.name;
    EXPECT_NEAR(r.upper, c.want.upper, 1e-9) << c.name;
    EXPECT_LT(r.lower, r.upper) << c.name;
  }
}

}  // namespace
}  // namespace brevane::kit::ForecastChart
