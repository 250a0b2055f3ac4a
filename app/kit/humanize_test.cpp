/*
 * Checks the texts Humanize makes of a time in seconds and of a count, with cases on both sides of
 * the points where wording or rounding changes. The tables stream the input on failure, so a
 * failing row can be told from the others.
 */
#include "kit/humanize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brevane::kit {
namespace {

TEST(HumanizeTest, Duration) {
  struct Case {
    double seconds;
    const char* want;
  };
  // Rounding may carry into the next unit: 3569 s is 59.48 minutes and stays at 59, while 3570 s
  // is 59.5 and must read as 1 hour, not 60 minutes.
  const Case cases[] = {
      {0, "less than a minute"},
      {59.9, "less than a minute"},
      {60, "about 1 minute"},
      {89, "about 1 minute"},
      {90, "about 2 minutes"},
      {3569, "about 59 minutes"},
      {3570, "about 1 hour"},
      {4200, "about 1 hour 10 minutes"},
      {4350, "about 1 hour 15 minutes"},
      {7170, "about 2 hours"},
      {35'999, "about 10 hours"},
      {36'000, "about 10 hours"},
      {37'800, "about 11 hours"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Humanize::duration(c.seconds), c.want) << c.seconds;
  }
}

TEST(HumanizeTest, Count) {
  struct Case {
    double x;
    const char* want;
  };
  // The unit follows the value before rounding: 999'999 stays in K as 1000 K, and 9999.5 keeps the
  // comma form though it rounds to 10,000.
  const Case cases[] = {
      {0, "0"},           {999, "999"},         {1234, "1,234"},
      {9999.5, "10,000"}, {10'000, "10 K"},     {12'345, "12.3 K"},
      {99'960, "100 K"},  {123'456, "123 K"},   {999'999, "1000 K"},
      {1e6, "1 M"},       {1'234'567, "1.2 M"}, {4.1e6, "4.1 M"},
  };
  for (const Case& c : cases) EXPECT_EQ(Humanize::count(c.x), c.want) << c.x;
}

// Values no engine should send still give texts, with no float-to-integer
// conversion out of range (which UBSan does not check by default).
TEST(HumanizeTest, HugeAndNonFiniteValuesGiveTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The expected hours are the largest signed 64-bit integer.
  EXPECT_EQ(Humanize::duration(1e300), "about 9223372036854775807 hours");
  EXPECT_EQ(Humanize::duration(inf), "about 9223372036854775807 hours");
  EXPECT_EQ(Humanize::duration(nan), "less than a minute");
  EXPECT_EQ(Humanize::duration(-1e300), "less than a minute");
  EXPECT_EQ(Humanize::count(-1e300), "-9,223,372,036,854,775,808");
  EXPECT_EQ(Humanize::count(nan), "0");
  EXPECT_FALSE(Humanize::count(1e300).empty());
}

}  // namespace
}  // namespace brevane::kit
