/*
 * Runs one table of doubles through the signed and the unsigned conversion side by side. Each row
 * gives both wanted results, so differences in range and sign handling are easy to see.
 */
#include "app/format/saturated.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "app/format/whole_bytes.h"

namespace brevane::kit {
namespace {

TEST(SaturatedTest, ConversionsClampAndNaNIsZero) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr auto i64max = std::numeric_limits<std::int64_t>::max();
  constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
  constexpr auto u64max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    double x;
    std::int64_t whole;
    std::uint64_t bytes;
  };
  // 9.3e18 is above the signed limit of about 9.22e18 but within the unsigned one, so only the
  // signed result clamps. -1.9 truncates to -1 signed and gives 0 bytes.
  const std::vector<Case> cases{
      {0, 0, 0},
      {1.9, 1, 1},
      {-1.9, -1, 0},
      {5368709120.7, 5368709120, 5368709120},
      {9.3e18, i64max, 9300000000000000000u},
      {1e30, i64max, u64max},
      {-1e30, i64min, 0},
      {inf, i64max, u64max},
      {-inf, i64min, 0},
      {nan, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaturatedInt64(c.x), c.whole) << c.x;
    EXPECT_EQ(wholeBytes(c.x), c.bytes) << c.x;
  }
}

}  // namespace
}  // namespace brevane::kit
