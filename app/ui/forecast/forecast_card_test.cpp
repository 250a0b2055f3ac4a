/*
 * Checks the values a forecast card derives from small hand-made series, with now fixed at Thu 10
 * Dec 2026 12:00 UTC and with test dates. Most tests fill a SeriesSpec, turn it into a series with
 * SeriesOf and pass that to ForecastCard::build or to one of the free functions behind it. Texts
 * are compared whole, so a change of wording, rounding or separator fails here. No widget is
 * created and nothing is painted.
 */
#include "app/ui/forecast/forecast_card.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/ui/forecast/forecast_test_series.h"

namespace brevane::ui {
namespace {

namespace FC = kit::ForecastChart;
using model::ForecastWindow;
using testing::kForecastNow;
using testing::kGiB;
using testing::SeriesOf;
using testing::SeriesSpec;
using testing::TestDates;

// Builds with the home directory fixed at /home/u, which is why the expected legend paths below
// start with "~/".
ForecastCard BuildCard(const SeriesSpec& spec, ForecastWindow w,
                       bool showFree = false) {
  return ForecastCard::build(SeriesOf(spec), w, showFree, "/home/u",
                             TestDates());
}

// A day of samples every ten minutes, growing 1 GB an hour.
SeriesSpec CardDay() {
  SeriesSpec s;
  s.history(kForecastNow, 86400, 600, 4e11, 1e9);
  s.slopes = {{"24h", 1e9}};
  return s;
}

// The limit is inclusive: 1,800 s of history is enough and 1,799 s is not. The collecting state
// overrides the length, as its case has two hours of samples and still fails.
TEST(ForecastCardTest, EnoughHistoryNeedsHalfAnHourAndNoCollecting) {
  struct Case {
    const char* name;
    std::string state;
    std::vector<double> times;
    bool enough;
  };
  const std::vector<Case> cases{
      {"1,800 s", "filling", {kForecastNow - 1800, kForecastNow}, true},
      {"1,799 s", "filling", {kForecastNow - 1799, kForecastNow}, false},
      {"collecting", "collecting", {kForecastNow - 7200, kForecastNow}, false},
      {"no samples", "filling", {}, false},
  };
  for (const Case& c : cases) {
    SeriesSpec s;
    s.state = c.state;
    for (double t : c.times) s.samples.emplace_back(t, 4e11);
    // A fitted slope is given in each case, so the history rule alone decides the result and not a
    // missing trend.
    s.slopes = {{"24h", 1e9}};
    const ForecastCard card = BuildCard(s, ForecastWindow::h24);
    EXPECT_EQ(card.enough, c.enough) << c.name;
    // Without enough history the headline is a fixed text, and the caption and badge line stay
    // empty even though a slope exists.
    if (!c.enough) {
      EXPECT_EQ(card.headline, "Forecast: collecting history") << c.name;
      EXPECT_EQ(card.caption, "") << c.name;
      EXPECT_EQ(card.badgeLine, std::nullopt) << c.name;
    }
  }
}

// Covers the window's own fit, a short window falling back to the 24 h fit, and the whole history
// with and without a fit of its own. The sentence has to name the fit the line really uses, not
// the window picked.
TEST(ForecastCardTest, TrendSentenceNamesTheFitBehindTheLine) {
  struct Case {
    ForecastWindow window;
    std::map<std::string, double> slopes;
    std::string sentence;
  };
  const std::vector<Case> cases{
      {ForecastWindow::h24, {{"24h", 1e9}}, "Trend fitted over the last 24 h."},
      {ForecastWindow::h6,
       {{"24h", 1e9}},
       "Too little history for a 6 h trend; the line uses the last 24 h."},
      {ForecastWindow::all,
       {{"24h", 1e9}, {"all", 1e9}},
       "Trend fitted over all the history (3 days)."},
      {ForecastWindow::all,
       {{"24h", 1e9}, {"7d", 1e9}},
       "Trend fitted over the last 7 d (the longest fit)."},
  };
  for (const Case& c : cases) {
    SeriesSpec s;
    s.window = "all";
    // The history spans 71 h, an hour short of three days, and the sentence still has to say 3
    // days.
    s.history(kForecastNow, 3 * 86400 - 3600, 3600, 4e11, 1e9);
    s.slopes = c.slopes;
    // TrendLine expects a series already cut to the window, so the cut that the card would make is
    // made here by hand.
    const kit::ForecastSeries cut = model::slice(c.window, SeriesOf(s));
    EXPECT_EQ(TrendLine(cut, c.window), c.sentence);
  }
  SeriesSpec s = CardDay();
  s.confidence = "bursty";
  EXPECT_EQ(BuildCard(s, ForecastWindow::h24).caption,
            "Confidence: bursty. Trend fitted over the last 24 h.");
}

TEST(ForecastCardTest, TheThreeLargestJumpsOfTheWindowInTimeOrder) {
  SeriesSpec s = CardDay();
  const double n = kForecastNow;
  s.window = "24h";
  // Before the window (the series is already of it, so nothing cuts it).
  s.jumps.push_back({n - 30 * 3600, 40 * kGiB, "/home/u/before"});
  // By size regardless of sign the order is 10, 8, 6 and 6 GiB. The third place goes to the
  // earlier of the two equal jumps, so /home/u/a is listed and /home/u/b is not.
  s.step(n - 20 * 3600, 6 * kGiB, "/home/u/a")  // ties with the 4th
      .step(n - 15 * 3600, -8 * kGiB)
      .step(n - 10 * 3600, 6 * kGiB, "/home/u/b")  // loses the tie
      .step(n - 5 * 3600, 10 * kGiB, "/home/u/c")
      .step(n - 2 * 3600, 4 * kGiB, "/home/u/small");  // under 5 GiB
  const ForecastCard card = BuildCard(s, ForecastWindow::h24);
  std::vector<double> times;
  for (const FC::Jump& j : card.jumps) times.push_back(j.t);
  EXPECT_EQ(times,
            (std::vector<double>{n - 20 * 3600, n - 15 * 3600, n - 5 * 3600}));
  // A row holds the number, the signed size in decimal units, the time and the shortened path: 6
  // GiB is 6.44e9 bytes, hence +6.4 GB. The tooltip keeps the full path, and a jump without a path
  // has neither.
  ASSERT_EQ(card.jumpRows.size(), 3u);
  // 2026-12-09 16:00 UTC is a Wednesday.
  EXPECT_EQ(card.jumpRows[0].text.toStdString(), "1  +6.4 GB  Wed 16:00  ~/a");
  EXPECT_EQ(card.jumpRows[0].tooltip.toStdString(), "/home/u/a");
  EXPECT_EQ(card.jumpRows[1].text.toStdString(), "2  −8.6 GB  Wed 21:00");
  EXPECT_EQ(card.jumpRows[1].tooltip.toStdString(), "");
  EXPECT_EQ(card.jumpRows[2].text.toStdString(), "3  +10.7 GB  Thu 07:00  ~/c");
}

// Sizes are doubles and can exceed any integer type, where a plain conversion would be undefined.
// Jumps stop at the signed 64-bit limit, about 9.22e18 bytes, in both directions.
TEST(ForecastCardTest, JumpSizesFromAFileSaturate) {
  SeriesSpec s = CardDay();
  s.step(kForecastNow - 7200, -1e300).step(kForecastNow - 3600, 1e300);
  const ForecastCard card = BuildCard(s, ForecastWindow::h24);
  ASSERT_EQ(card.jumpRows.size(), 2u);
  EXPECT_EQ(card.jumpRows[0].text.toStdString(), "1  −9.2 EB  Thu 10:00");
  EXPECT_EQ(card.jumpRows[1].text.toStdString(), "2  +9.2 EB  Thu 11:00");
}

// One percent of 2.4e12 is 2.4e10. A slope of -1e9 gives a gap of exactly 24 * 1e9 = 2.4e10, which
// shows no band; -1.001e9 gives 2.4024e10, which does. The legend's text is the same either way.
TEST(ForecastCardTest, TheBandKeyShowsOnlyBeyondOnePercentOfCapacity) {
  struct Case {
    double slope7d;
    bool band;
  };
  // Not filling along 24 h: the line reaches a day ahead, where the 7 d
  // trend lies 24 times its hourly rate below it.
  for (const Case& c : {Case{-1e9, false}, Case{-1.001e9, true}}) {
    SeriesSpec s;
    s.capacity = 2.4e12;
    s.history(kForecastNow, 3600, 600, 5e11, 0);
    s.slopes = {{"24h", 0}, {"7d", c.slope7d}};
    const ForecastCard card = BuildCard(s, ForecastWindow::h24);
    EXPECT_EQ(card.band, c.band) << c.slope7d;
    EXPECT_EQ(card.fanLegend, "24 h to 7 d trends");
  }
}

// The three-day history starts on Mon 7 Dec at 12:00, so its midnights are Tue, Wed and Thu. One
// second more turns the same ticks into dates.
TEST(ForecastCardTest, TicksOfTheTimeAxis) {
  struct Case {
    const char* name;
    SeriesSpec spec;
    std::vector<std::string> labels;
  };
  SeriesSpec oneSample;
  oneSample.samples = {{kForecastNow, 4e11}};
  oneSample.slopes = {{"24h", 1e9}};
  SeriesSpec threeDays;  // exactly 259,200 s: clock labels
  threeDays.window = "all";
  threeDays.history(kForecastNow, 259200, 3600, 4e11, 1e8);
  threeDays.slopes = {{"24h", 1e8}};
  SeriesSpec longer = threeDays;  // a second more: dates
  // Inserted at the front, because samples are kept in time order.
  longer.samples.insert(longer.samples.begin(), {kForecastNow - 259201, 4e11});
  SeriesSpec filling;  // the reserve in 56 h, at x 0.727
  filling.window = "24h";
  filling.history(kForecastNow, 86400, 3600, 9e11, 1e9);
  filling.slopes = {{"24h", 1e9}};
  const std::vector<Case> cases{
      // No history: one piece, history ticks below 0.92, no now or end.
      {"unsplit", oneSample, {}},
      // Midnights are weekdays.
      {"three days", threeDays, {"Tue", "Wed", "Thu", "now", "17 Dec"}},
      {"a second more", longer, {"8 Dec", "9 Dec", "10 Dec", "now", "17 Dec"}},
      {"reserve tick",
       filling,
       {"12:00", "18:00", "Thu", "06:00", "now", "12 Dec", "17 Dec"}},
  };
  for (const Case& c : cases) {
    const ForecastWindow w =
        c.spec.window == "all" ? ForecastWindow::all : ForecastWindow::h24;
    const ForecastCard card = BuildCard(c.spec, w);
    std::vector<std::string> labels;
    for (const ForecastTick& t : card.ticks) {
      labels.push_back(t.label.toStdString());
    }
    EXPECT_EQ(labels, c.labels) << c.name;
    // An axis split at now has at least the now and end ticks, so an empty list of labels stands
    // for the axis in one piece.
    EXPECT_EQ(card.axis.split, !c.labels.empty()) << c.name;
  }
}

TEST(ForecastCardTest, DatesInTheUsersLocale) {
  const double t = 1788265500;  // Tue 1 Sep 2026 12:25 UTC
  struct Case {
    const char* locale;
    std::string weekdayTime, weekdayDayTime, dayMonth;
  };
  const std::vector<Case> cases{
      {"en_GB", "Tue 12:25", "Tue 1 Sept 12:25", "1 Sept"},
      {"en_US", "Tue 12:25 PM", "Tue Sep 1 12:25 PM", "Sep 1"},
  };
  for (const Case& c : cases) {
    const ForecastDates dates = TestDates(c.locale);
    EXPECT_EQ(dates.weekdayTime(t).toStdString(), c.weekdayTime) << c.locale;
    EXPECT_EQ(dates.weekdayDayTime(t).toStdString(), c.weekdayDayTime)
        << c.locale;
    EXPECT_EQ(dates.dayMonth(t).toStdString(), c.dayMonth) << c.locale;
    // Clock labels are British whatever the locale.
    EXPECT_EQ(dates.clock(t, std::nullopt).toStdString(), "12:25");
    EXPECT_EQ(dates.clock(t, t + 3600).toStdString(), "12:25");
    // The second time sets how much the label must say: an hour away the clock is enough, a day
    // away the weekday is added.
    EXPECT_EQ(dates.clock(t, t + 86400).toStdString(), "Tue 12:25");
    // This is 44,700 s before t, the midnight of the same day, and midnight is shown as the
    // weekday alone.
    EXPECT_EQ(dates.clock(1788220800, std::nullopt).toStdString(), "Tue");
  }
  // The C locale's short time has seconds; the card's texts do not.
  EXPECT_EQ(TestDates("C").weekdayTime(t).toStdString(), "Tue 12:25");
}

// Two samples in the same second leave no time to divide by, and the rate must then read as zero.
// The last case asks 1,000 s before the second sample and 2,600 s after the first, so the second
// is chosen.
TEST(ForecastCardTest, ReadoutLinesNeverShowAnEndlessRate) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> samples;
    double at;
    std::vector<std::string> lines;
  };
  const double n = kForecastNow;  // Thu 10 Dec 12:00
  const std::vector<Case> cases{
      {"rising",
       {{n - 3600, 4e11}, {n, 4.01e11}},
       n,
       {"Thu 10 Dec 12:00", "used 401 GB · free 599 GB", "rate +1 GB/h"}},
      {"same second",
       {{n, 4e11}, {n, 4.5e11}},
       n,
       {"Thu 10 Dec 12:00", "used 400 GB · free 600 GB", "rate +0 B/h"}},
      {"falling, snapped to the nearer",
       {{n - 3600, 4e11}, {n, 3.99e11}},
       n - 1000,
       {"Thu 10 Dec 12:00", "used 399 GB · free 601 GB", "rate −1 GB/h"}},
  };
  for (const Case& c : cases) {
    SeriesSpec s;
    s.samples = c.samples;
    const auto r = FC::readout(SeriesOf(s), c.at);
    ASSERT_TRUE(r.has_value()) << c.name;
    std::vector<std::string> lines;
    for (const QString& l : ReadoutLines(*r, TestDates())) {
      lines.push_back(l.toStdString());
    }
    EXPECT_EQ(lines, c.lines) << c.name;
  }
  // The fields are time, used, free and rate. A negative size shows as 0 B, while a huge free
  // space and an infinite rate stop near 2^64 bytes, 18.4 EB, twice the limit of the jump sizes.
  const FC::Readout huge{n, -5, 1e300,
                         -std::numeric_limits<double>::infinity()};
  EXPECT_EQ(ReadoutLines(huge, TestDates())[1].toStdString(),
            "used 0 B · free 18.4 EB");
  EXPECT_EQ(ReadoutLines(huge, TestDates())[2].toStdString(),
            "rate −18.4 EB/h");
}

// The names come shortest window first, which differs from their order as strings, where 24h sorts
// before 6h.
TEST(ForecastCardTest, OtherWindowsAreThoseWithASlopeButTheTrendsOwn) {
  SeriesSpec s = CardDay();
  s.slopes = {{"6h", 1e9}, {"24h", 1e9}, {"all", 2e9}};
  const kit::ForecastSeries series = SeriesOf(s);
  EXPECT_EQ(OtherWindows(series, ForecastWindow::h24),
            (std::vector<std::string>{"6h", "all"}));
  // 7 d has no fit and falls back to the 24 h one, which is then its own.
  EXPECT_EQ(OtherWindows(series, ForecastWindow::d7),
            (std::vector<std::string>{"6h", "all"}));
  EXPECT_EQ(OtherWindows(series, ForecastWindow::all),
            (std::vector<std::string>{"6h", "24h"}));
}

}  // namespace
}  // namespace brevane::ui
