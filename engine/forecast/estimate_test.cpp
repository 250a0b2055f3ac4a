/*
 * Checks the forecast on synthetic histories that end at a fixed kNow, so no result depends on the
 * real clock. Most cases go through Estimate from samples to Result; spreadConfidence, openRun and
 * fill are also called directly where a history would make the exact boundary hard to reach.
 * Expected values follow from round numbers: a 1 TB disk has a 50 GB reserve, and slopes are whole
 * gigabytes an hour.
 */
#include "forecast/estimate.h"

#include <gtest/gtest.h>

#include <limits>

namespace brevane::forecast {
namespace {

using std::chrono::hours;

constexpr std::uint64_t kGB = 1'000'000'000;
constexpr std::uint64_t kTB = 1000 * kGB;
constexpr std::int64_t kNow = 1'765'000'000;

// Five-minute samples over the last `span` seconds, ending now, falling
// `per_hour` bytes an hour to `avail` now.
std::vector<Sample> Falling(std::int64_t span, double per_hour,
                            std::uint64_t avail, std::uint64_t total = kTB) {
  std::vector<Sample> s;
  // A positive per_hour means falling, so older samples are larger. The last sample lands exactly
  // on kNow only when span is a multiple of 300; four hours give 49 samples.
  for (std::int64_t t = kNow - span; t <= kNow; t += 300) {
    const double a = static_cast<double>(avail) +
                     per_hour * static_cast<double>(kNow - t) / 3600;
    s.push_back({t, total, static_cast<std::uint64_t>(a),
                 static_cast<std::uint64_t>(a), 0});
  }
  return s;
}

TEST(EstimateTest, NoSamplesAtOrBeforeNow) {
  // One second after now is enough to be ignored, so both inputs must give the same empty answer,
  // still with an entry for each window.
  const std::vector<Sample> later = {{kNow + 1, kTB, kGB, kGB, 0}};
  for (const auto& in : {std::vector<Sample>{}, later}) {
    const Result r = Estimate(in, kNow);
    ASSERT_EQ(r.Windows.size(), 4u);
    for (const auto& [name, w] : r.Windows) {
      EXPECT_FALSE(w.OK) << name;
      EXPECT_EQ(w.N, 0) << name;
    }
    EXPECT_EQ(r.Primary, "");
    EXPECT_EQ(r.Confidence, "low");
    EXPECT_EQ(r.Severity, 0);
    EXPECT_EQ(r.Reserve, 0u);
  }
}

TEST(EstimateTest, ReserveAndLaterSampleOfEqualTimes) {
  // Of two samples at the same time the later one in the input wins, hence 90 GB. A twentieth of
  // 250 GB is 12.5 GB, so the 20 GiB minimum applies.
  std::vector<Sample> s = {{kNow, 250 * kGB, 0, 100 * kGB, 0},
                           {kNow, 250 * kGB, 0, 90 * kGB, 0}};
  Result r = Estimate(s, kNow);
  EXPECT_EQ(r.Reserve, 21'474'836'480u);
  EXPECT_EQ(r.Avail, 90 * kGB);
  s = {{kNow, kTB, 0, 100 * kGB, 0}};
  EXPECT_EQ(Estimate(s, kNow).Reserve, 50'000'000'000u);
}

TEST(EstimateTest, PrimaryWindowAndTimeToFull) {
  // Two days falling 1 GB an hour from 600 GB: 24h primary, steady.
  Result r = Estimate(Falling(2 * 86400, 1e9, 600 * kGB), kNow);
  EXPECT_EQ(r.Primary, "24h");
  EXPECT_EQ(r.Reason, "default");
  EXPECT_TRUE(r.Filling);
  EXPECT_NEAR(r.Windows.at("24h").SlopeBytesPerHour, -1e9, 1);
  // 600 GB at 1 GB an hour is 600 hours, and the 50 GB reserve is reached 50 hours sooner. Both
  // are far beyond the seven days at which severity starts.
  EXPECT_NEAR(std::chrono::duration<double>(r.ETAFull).count(), 600 * 3600, 1);
  EXPECT_NEAR(std::chrono::duration<double>(r.ETAReserve).count(), 550 * 3600,
              1);
  EXPECT_EQ(r.Confidence, "steady");
  EXPECT_EQ(r.Severity, 0);

  // Four hours only: 6h is valid, 24h is not.
  r = Estimate(Falling(4 * 3600, 1e9, 600 * kGB), kNow);
  EXPECT_EQ(r.Primary, "6h");
  EXPECT_EQ(r.Reason, "short_history");
  EXPECT_EQ(r.Confidence, "low");

  // Only 1h valid, even with a sample a day and a half old.
  auto s = Falling(3600, 1e9, 600 * kGB);
  // The old sample lies on the same line, 36 GB higher 36 hours earlier. It stretches the history
  // past a day, so the low confidence has to come from the 1h primary alone.
  s.insert(s.begin(), Sample{kNow - 36 * 3600, kTB, 0, 636 * kGB, 0});
  r = Estimate(s, kNow);
  EXPECT_EQ(r.Primary, "1h");
  EXPECT_EQ(r.Confidence, "low");
}

TEST(EstimateTest, SeverityRules) {
  struct Case {
    const char* what;
    double per_hour;
    std::uint64_t avail;
    int severity;
  };
  const std::uint64_t reserve = 50 * kGB;
  // At 1 GB an hour the distances are 144, 192 and 48 hours, on either side of the 168 and 72 hour
  // limits. A day loses just 24 GB, under a tenth of the disk, so that rule stays out of these
  // cases.
  const Case cases[] = {
      {"reserve 6 days away", 1e9, reserve + 6 * 24 * kGB, 1},
      {"reserve 8 days away", 1e9, reserve + 8 * 24 * kGB, 0},
      {"reserve 2 days away", 1e9, reserve + 2 * 24 * kGB, 2},
      {"one byte under the reserve", 1e9, reserve - 1, 3},
      {"rising but under the reserve", -1e9, reserve - 1, 3},
      {"flat", 0, 300 * kGB, 0},
  };
  for (const Case& c : cases) {
    const Result r = Estimate(Falling(2 * 86400, c.per_hour, c.avail), kNow);
    EXPECT_EQ(r.Severity, c.severity) << c.what;
    if (c.per_hour <= 0) {
      EXPECT_FALSE(r.Filling) << c.what;
      EXPECT_EQ(r.ETAFull, Duration(0)) << c.what;
      EXPECT_EQ(r.ETAReserve, Duration(0)) << c.what;
    }
  }
}

TEST(EstimateTest, ATenthOfTheDiskGoneWithinADayWarns) {
  auto s = Falling(2 * 86400, 0, 500 * kGB);
  // Appended out of time order, and one second off the five-minute grid so that it duplicates no
  // other sample. The drop is 100 GB and one byte, just over a tenth of 1 TB; exactly 100 GB must
  // not warn.
  s.push_back({kNow - 23 * 3600 + 1, kTB, 0, 600 * kGB + 1, 0});
  EXPECT_GE(Estimate(s, kNow).Severity, 2);
  s.back().Avail = 600 * kGB;
  EXPECT_EQ(Estimate(s, kNow).Severity, 0);
}

TEST(EstimateTest, SpreadConfidence) {
  std::map<std::string, Window, std::less<>> w;
  w["6h"] = {20, 20, hours(6), -1.0e9, true};
  w["24h"] = {20, 20, hours(24), -1.2e9, true};
  w["7d"] = {20, 20, hours(168), -1.3e9, true};
  static constexpr std::string_view kNames[] = {"6h", "24h", "7d"};
  EXPECT_EQ(spreadConfidence(w, kNames, -1.2e9), "steady");
  // The spread is now 0.5 against a limit of a quarter of 1.5, which is 0.375. Once the 7d window
  // is not OK it is skipped, and the remaining 0.2 is within 0.3.
  w["7d"].SlopeBytesPerHour = -1.5e9;
  EXPECT_EQ(spreadConfidence(w, kNames, -1.2e9), "bursty");
  w["7d"].OK = false;
  EXPECT_EQ(spreadConfidence(w, kNames, -1.2e9), "steady");
}

TEST(EstimateTest, RunawayWriterTakesTheFastWindow) {
  // A flat day, then three hours falling 20 GB an hour on a 1 TB disk with
  // 200 GB left: 6h or 1h takes over, and after 70 minutes of falling the
  // severity follows it.
  std::vector<Sample> s;
  // Each five-minute step loses about 1.67 GB, more than the 1 GiB that openRun counts as a drop,
  // so the rule can answer only once the run is longer than an hour. The 60 GB lost is under a
  // tenth of the disk, so severity 2 has to come from the rate: 150 GB above the reserve lasts 7.5
  // hours.
  for (std::int64_t t = kNow - 86400; t <= kNow; t += 300) {
    const std::int64_t since = std::max<std::int64_t>(0, t - (kNow - 3 * 3600));
    const double a = 260e9 - 20e9 * static_cast<double>(since) / 3600;
    s.push_back({t, kTB, 0, static_cast<std::uint64_t>(a), 0});
  }
  const Result r = Estimate(s, kNow);
  EXPECT_EQ(r.Reason, "fast");
  EXPECT_TRUE(r.Primary == "6h" || r.Primary == "1h") << r.Primary;
  EXPECT_GE(r.FastHeld, std::chrono::minutes(70));
  EXPECT_TRUE(r.Filling);
  EXPECT_GE(r.Severity, 2);
}

TEST(EstimateTest, OpenRunOfDropsHoldsBackTheFastRule) {
  std::vector<Sample> s;
  for (int i = 0; i < 20; ++i) {
    s.push_back({kNow - (19 - i) * 300, kTB, 0, 500 * kGB, 0});
  }
  EXPECT_FALSE(openRun(s));
  // Two drops of 10 GB in a row make a run of ten minutes, well within the hour that counts as
  // open.
  s[18].Avail = 490 * kGB;  // drops from the newest two samples
  s[19].Avail = 480 * kGB;
  EXPECT_TRUE(openRun(s));
  // The newest step is now a rise of 5 GB, so the walk stops before it meets the drop behind it.
  s[19].Avail = 495 * kGB;  // a rise ends the walk
  EXPECT_FALSE(openRun(s));
}

TEST(EstimateTest, HostileHistoriesNeverConvertOutOfRange) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const std::uint64_t all = ~std::uint64_t{0};
  const std::vector<std::vector<Sample>> cases = {
      {{kNow, kTB, 0, 100 * kGB, 0}},                               // one
      {{kNow, kTB, 0, 100 * kGB, 0}, {kNow, kTB, 0, 50 * kGB, 0}},  // instant
      {{kNow, kTB, 0, 0, 0}, {kNow - 300, kTB, 0, kGB, 0}},         // full
      {{kMin, all, all, all, all}, {kNow, all, all, all, all}},     // huge
      {{kNow - 1, 1, 1, 1, 1}, {kNow, all, 0, 0, 0}},               // jump
  };
  for (const auto& c : cases) {
    // The extreme clocks make now minus a day or a week overflow unless the subtraction saturates.
    for (std::int64_t now : {kMin, kNow, kMax}) {
      const Result r = Estimate(c, now);
      EXPECT_GE(r.ETAFull, Duration(0));
      EXPECT_GE(r.Severity, 0);
      EXPECT_LE(r.Severity, 3);
    }
  }
  // A clock that went backwards: the same samples in any order agree.
  auto fwd = Falling(86400, 1e9, 600 * kGB);
  auto back = fwd;
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(Estimate(fwd, kNow).ETAFull, Estimate(back, kNow).ETAFull);
  // Falling so slowly that the time to full is beyond the range.
  Result slow;
  slow.Avail = 600 * kGB;
  slow.Reserve = 50 * kGB;
  slow.Primary = "24h";
  // 6e11 / 1e-300 exceeds the largest double and becomes infinity, which must end as the longest
  // Duration and not as an undefined conversion.
  slow.Windows["24h"] = {300, 300, hours(24), -1e-300, true};
  fill(slow);
  EXPECT_TRUE(slow.Filling);
  EXPECT_EQ(slow.ETAFull, Duration::max());
  EXPECT_EQ(slow.ETAReserve, Duration::max());
}

}  // namespace
}  // namespace brevane::forecast
