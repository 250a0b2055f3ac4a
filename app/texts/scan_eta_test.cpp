/*
 * Drives the estimator with hand-made samples and checks the seconds and texts that come out. Time
 * is just the first argument of sample(), so no test waits or reads a clock. The cases follow the
 * order of precedence: stall, engine estimate, previous run, then measured rate.
 */
#include "app/texts/scan_eta.h"

#include <gtest/gtest.h>

#include <limits>

namespace brevane::kit {
namespace {

constexpr double kEtaInf = std::numeric_limits<double>::infinity();
constexpr double kEtaNaN = std::numeric_limits<double>::quiet_NaN();

// The limit is exclusive: exactly ten seconds without a change still gives the engine's 100. A
// single new folder at 11 s restarts the clock and the estimate returns.
TEST(ScanETATest, AStandstillOfMoreThanTenSecondsHasNoEstimate) {
  ScanETA eta;
  eta.sample(0, 5, 100);
  eta.sample(10, 5, 100);
  EXPECT_EQ(eta.seconds(), 100) << "ten seconds still count as moving";
  eta.sample(10.5, 5, 100);
  EXPECT_FALSE(eta.seconds()) << "even while the engine estimates";
  EXPECT_EQ(eta.text(), "taking longer than usual");
  eta.sample(11, 6, 100);
  EXPECT_EQ(eta.text(), "about 2 minutes");
}

TEST(ScanETATest, TheRateNeedsThreeSecondsAndAPositivePace) {
  ScanETA eta(std::nullopt, 1000);
  EXPECT_EQ(eta.text(), "estimating\u2026");
  eta.sample(0, 0, std::nullopt);
  eta.sample(1, 10, std::nullopt);
  eta.sample(2, 20, std::nullopt);
  EXPECT_FALSE(eta.seconds());
  eta.sample(3, 30, std::nullopt);
  // Ten folders per second with 970 still to list gives 97 seconds.
  EXPECT_DOUBLE_EQ(*eta.seconds(), 97);
  EXPECT_EQ(eta.text(), "about 2 minutes");

  ScanETA still(std::nullopt, 1000);
  // Five seconds is too short for a stall, so it is the rate of zero that withholds the estimate.
  for (double t : {0, 1, 2, 3, 4, 5}) still.sample(t, 0, std::nullopt);
  EXPECT_FALSE(still.seconds()) << "a rate of 0";

  ScanETA backwards(std::nullopt, 2000);
  backwards.sample(0, 1000, std::nullopt);
  backwards.sample(3, 0, std::nullopt);
  EXPECT_FALSE(backwards.seconds()) << "a negative rate";
  EXPECT_EQ(backwards.text(), "estimating\u2026");
}

// Reaching the total without an engine estimate reads as overdue. The last check has no samples at
// all: an expected total of zero is reached from the start.
TEST(ScanETATest, ReachingTheExpectedTotal) {
  ScanETA eta(std::nullopt, 1000);
  eta.sample(0, 1000, std::nullopt);
  EXPECT_EQ(eta.text(), "taking longer than usual");
  eta.sample(1, 1000, 300);
  EXPECT_EQ(eta.text(), "about 5 minutes") << "the engine's estimate wins";
  EXPECT_EQ(ScanETA(std::nullopt, 0).text(), "taking longer than usual");
}

TEST(ScanETATest, APreviousRunBlendsWithThePaceOfTheLastSeconds) {
  const ScanETA::Previous previous{600, 1000};
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> samples;
    std::optional<double> want;
  };
  // The expected values follow from 600 s and 1000 folders. 20 folders are 2 %, so 600 * 0.98 =
  // 588. 995 folders would be 99.5 % and are capped at 99 %. A single sample has no time span, so
  // 500 folders give half the previous duration, 300.
  const Case cases[] = {
      {"under 5 %: the previous run alone", {{0, 20}}, 588},
      {"half way after 10 s", {{0, 100}, {10, 500}}, 155},
      {"capped at 99 %",
       {{0, 900}, {10, 995}},
       0.5 * 600 * 0.01 + 0.5 * 10 * 0.01 / 0.99},
      {"one sample past 5 %", {{4, 500}}, 300},
      {"the previous count reached", {{0, 1000}}, std::nullopt},
  };
  for (const Case& c : cases) {
    ScanETA eta(previous);
    for (const auto& [t, d] : c.samples) eta.sample(t, d, std::nullopt);
    if (c.want) {
      ASSERT_TRUE(eta.seconds()) << c.name;
      EXPECT_NEAR(*eta.seconds(), *c.want, 1e-9) << c.name;
    } else {
      EXPECT_FALSE(eta.seconds()) << c.name;
    }
  }
  // A previous run that listed nothing counts as reached at once, with no division by its count.
  ScanETA none(ScanETA::Previous{600, 0});
  none.sample(0, 0, std::nullopt);
  EXPECT_EQ(none.text(), "taking longer than usual");
}

TEST(ScanETATest, ProgressCountsFolders) {
  EXPECT_EQ(ScanETA().progress("folders"), "0 folders");
  ScanETA eta(std::nullopt, 4.1e6);
  eta.sample(3, 1.2e6, std::nullopt);
  EXPECT_EQ(eta.progress("folders"), "1.2 M of ~4.1 M folders");
  EXPECT_EQ(ScanETA(ScanETA::Previous{1, 812}, 5).progress("folders"),
            "0 of ~812 folders")
      << "a previous run's count comes first";
}

// eta_seconds is any JSON number: an estimate that is not finite or is
// negative is no estimate, and a sample that is not finite is dropped.
TEST(ScanETATest, UnusableEstimatesCountAsNone) {
  // The total is already reached, so accepting one of these values as an estimate would change the
  // text.
  for (const double g : {kEtaInf, -kEtaInf, kEtaNaN, -1.0, -1e300}) {
    ScanETA eta(std::nullopt, 1000);
    eta.sample(0, 1000, g);
    EXPECT_FALSE(eta.seconds()) << g;
    EXPECT_EQ(eta.text(), "taking longer than usual") << g;
  }
  ScanETA eta(std::nullopt, 1000);
  eta.sample(0, 10, 60);
  // Had either sample been accepted, its missing estimate would have replaced the 60.
  eta.sample(kEtaNaN, 20, std::nullopt);
  eta.sample(1, kEtaInf, std::nullopt);
  EXPECT_EQ(eta.seconds(), 60) << "dropped samples change nothing";
  EXPECT_EQ(eta.progress("folders"), "10 of ~1,000 folders");
}

}  // namespace
}  // namespace brevane::kit
