#include "app/format/humanize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brevane::kit {
namespace {

TEST(HumanizeTest, Count) {
  struct Case {
    double x;
    const char* want;
  };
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
  EXPECT_EQ(Humanize::duration(1e300), "about 9223372036854774784 hours");
  EXPECT_EQ(Humanize::duration(inf), "about 9223372036854774784 hours");
  EXPECT_EQ(Humanize::duration(nan), "less than a minute");
  EXPECT_EQ(Humanize::count(-1e300), "-9,223,372,036,854,775,808");
  EXPECT_EQ(Humanize::count(nan), "0");
  EXPECT_FALSE(Humanize::count(1e300).empty());
}

}  // namespace
}  // namespace brevane::kit
