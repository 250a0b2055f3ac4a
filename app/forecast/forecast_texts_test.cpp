// The forecast graph's words: durations, window names, headlines, the
// badge's window and the crossing labels.
#include <gtest/gtest.h>

#include <limits>

#include "app/forecast/forecast_chart.h"

namespace brevane::kit::ForecastChart {
namespace {

constexpr double kTextsInf = std::numeric_limits<double>::infinity();
constexpr double kTextsNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kHour = 3600;

// The cases sit on both sides of each change of unit. 86370 s is 1439.5 min, which rounds to 1440
// and so reads "1 day" instead of "23 h 60 min"; 167 h still shows its hours, while 168 h is whole
// days.
TEST(ForecastTextsTest, Span) {
  const struct {
    double seconds;
    const char* want;
  } cases[] = {
      {-5, "under a minute"},
      {0, "under a minute"},
      {59, "under a minute"},
      {60, "1 min"},
      {90, "2 min"},
      {3540, "59 min"},
      {3570, "1 h"},
      {3660, "1 h 1 min"},
      {7500, "2 h 5 min"},
      {86370, "1 day"},
      {30 * kHour, "1 day 6 h"},
      {48 * kHour, "2 days"},
      {72 * kHour, "3 days"},
      {167 * kHour, "6 days 23 h"},
      {168 * kHour, "7 days"},
      {10 * 24 * kHour, "10 days"},
      // Not a duration at all: a text all the same.
      {kTextsNaN, "under a minute"},
      {-kTextsInf, "under a minute"},
      {kTextsInf, "104167 days"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(span(c.seconds), c.want) << c.seconds;
  }
}

TEST(ForecastTextsTest, WindowsAndHeadlines) {
  // The first entry spells out std::pair because the element type cannot be deduced from bare
  // braces.
  for (const auto& [window, label] : {std::pair{"6h", "6 h"},
                                      {"24h", "24 h"},
                                      {"7d", "7 d"},
                                      {"1h", "1 h"},
                                      {"all", "whole-history"}}) {
    EXPECT_EQ(windowLabel(window), label);
  }
  // Full 30 hours after the `now` of 1000 used below, hence "1 day 6 h".
  const Projection full{true, 1000 + 30 * kHour, std::nullopt, {}};
  const Projection level{false, std::nullopt, std::nullopt, {}};
  EXPECT_EQ(headline(full, 1000), "Full in 1 day 6 h at this rate");
  EXPECT_EQ(headline(full, 1000, "24h"), "Full in 1 day 6 h at the 24 h rate");
  EXPECT_EQ(headline(level, 1000, "all"),
            "Not filling at the whole-history rate");
  EXPECT_EQ(outlook(full, 1000), "full in 1 day 6 h");
  EXPECT_EQ(outlook(level, 1000), "not filling");
}

// Only the first and last times matter. None or one sample still counts as a day, and an infinite
// span must give a finite number.
TEST(ForecastTextsTest, HistoryDays) {
  const struct {
    std::vector<double> times;
    int want;
  } cases[] = {
      {{}, 1},
      {{0}, 1},
      {{0, 1.4 * 86400}, 1},
      {{0, 2.5 * 86400}, 3},
      {{0, 9 * 86400}, 9},
      {{0, kTextsNaN}, 1},
      {{-kTextsInf, kTextsInf}, 104167},
  };
  for (const auto& c : cases) {
    ForecastSeries s;
    // The byte counts are left at 0 because the day count does not read them.
    for (double t : c.times) s.samples.push_back({t, 0, 0, 0});
    EXPECT_EQ(historyDays(s), c.want);
  }
}

TEST(ForecastTextsTest, BadgeWindow) {
  ForecastSeries s;
  s.window = "7d";
  s.capacity = 1000;
  s.samples = {{0, 500, 500, 500}};
  s.fit.window = "6h";
  s.fit.slopePerHour = 100;
  // 6h and 24h share a slope, so their headlines match although the windows differ.
  s.fit.slopes = {{"6h", 100}, {"7d", -5}, {"24h", 100}};
  // The 7 d trend is not filling while the badge's is: the badge follows
  // the primary window.
  EXPECT_EQ(badgeWindow(s, "7d", 0), "6h");
  // The same outlook says nothing.
  EXPECT_EQ(badgeWindow(s, "24h", 0), std::nullopt);
  // The graph already shows the primary window, so there is nothing to add.
  EXPECT_EQ(badgeWindow(s, "6h", 0), std::nullopt);
  // Without a primary window there is no name to return, even though the 7d trend has not changed.
  s.fit.window = "";
  EXPECT_EQ(badgeWindow(s, "7d", 0), std::nullopt);
}

TEST(ForecastTextsTest, CrossingLabels) {
  const auto tokyo = Calendar::named("Asia/Tokyo");
  // The calendar is dereferenced below, so a missing time zone has to stop the test here.
  ASSERT_TRUE(tokyo);
  const double t = 1772546400;  // Tue 3 Mar 2026 14:00 UTC, 23:00 in Tokyo
  // The crossing is at 22:40 in Tokyo and `now` at 21:00: the clock rounds up to 23:00 while the
  // duration stays exact.
  EXPECT_EQ(crossingLabel("full", t - 20 * 60, t - 2 * kHour, *tokyo),
            "full · Tue 3 Mar ~23:00 · in 1 h 40 min");
  // 23:20 rounds down to the same 23:00.
  EXPECT_EQ(crossingLabel("reserve", t + 20 * 60, t, *tokyo),
            "reserve · Tue 3 Mar ~23:00 · in 20 min");
  // 23:30 is exactly halfway and rounds up, which carries the weekday and date over midnight too.
  EXPECT_EQ(crossingLabel("full", t + 30 * 60, t, *tokyo),
            "full · Wed 4 Mar ~00:00 · in 30 min");
  // 01:00 in Tokyo is already Wednesday, though it is still Tuesday in UTC.
  EXPECT_EQ(offChartLabel(t + 2 * kHour, *tokyo),
            "full ~Wed 4 Mar, off chart →");
  // Times no document should hold still give a label.
  for (double at : {kTextsNaN, kTextsInf, -kTextsInf, 1e300}) {
    // Checks only that some text comes back; the wording for such times is left open.
    EXPECT_FALSE(crossingLabel("full", at, t, *tokyo).empty());
    EXPECT_FALSE(offChartLabel(at, *tokyo).empty());
  }
}

}  // namespace
}  // namespace brevane::kit::ForecastChart
