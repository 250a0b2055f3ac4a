/*
 * Checks Downsample on synthetic minute-spaced histories and Crossings on a table of worked times.
 * Series builds the histories from a function of the index, so a test can put extremes at known
 * positions and look for those same samples in the output. The clock is the constant kSeriesNow,
 * which keeps the expected times fixed.
 */
#include "forecast/series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace brevane::forecast {
namespace {

constexpr std::int64_t kSeriesNow = 1'765'000'000;

// n samples a minute apart whose Avail follows avail(i).
template <class F>
std::vector<Sample> Series(int n, F avail) {
  std::vector<Sample> s;
  for (int i = 0; i < n; ++i) {
    const std::uint64_t a = avail(i);
    // Times rise with i and end a minute before kSeriesNow.
    s.push_back({kSeriesNow - 60 * (n - i), 1'000'000, a, a, 0});
  }
  return s;
}

TEST(DownsampleTest, BudgetsAndSpikes) {
  // A gentle wave with one deep dip and one tall spike in the middle.
  const auto s = Series(1000, [](int i) -> std::uint64_t {
    if (i == 517) return 10;
    if (i == 303) return 900'000;
    return 500'000 + static_cast<std::uint64_t>(i % 50);
  });
  struct Case {
    int points;
    std::size_t most;
  };
  // An odd budget is not filled: 7 points give (7 - 2) / 2 = 2 buckets, so at most 6 samples. A
  // budget of 1 still yields both ends, hence its limit of 2.
  for (const Case c : {Case{500, 500}, Case{4, 4}, Case{7, 7}, Case{3, 3},
                       Case{2, 2}, Case{1, 2}}) {
    const auto d = Downsample(s, c.points);
    ASSERT_LE(d.size(), c.most) << c.points;
    EXPECT_EQ(d.front(), s.front()) << c.points;
    EXPECT_EQ(d.back(), s.back()) << c.points;
    for (std::size_t i = 1; i < d.size(); ++i) {
      EXPECT_LT(d[i - 1].T, d[i].T) << c.points;
    }
    auto has = [&](int i) {
      return std::find(d.begin(), d.end(), s[static_cast<std::size_t>(i)]) !=
             d.end();
    };
    // Three points are enough for the dip, as the one middle sample is the lowest; the spike needs
    // a bucket's maximum, which comes in at 4 points.
    if (c.points >= 3) {
      EXPECT_TRUE(has(517)) << c.points;
    }
    if (c.points >= 4) {
      EXPECT_TRUE(has(303)) << c.points;
    }
    if (c.points <= 2) {
      EXPECT_EQ(d.size(), 2u);
    }
  }
  EXPECT_EQ(Downsample(s, 3)[1], s[517]);
  // Within the budget nothing changes.
  const auto few =
      Series(5, [](int i) { return static_cast<std::uint64_t>(i); });
  EXPECT_EQ(Downsample(few, 5), few);
  EXPECT_EQ(Downsample(few, 0).size(), 2u);
  EXPECT_TRUE(Downsample({}, 500).empty());
}

TEST(DownsampleTest, FlatBucketGivesOneSample) {
  // Equal values: lowest and highest are the same (first) sample.
  const auto s = Series(10, [](int) { return std::uint64_t{7}; });
  const auto d = Downsample(s, 4);  // one bucket of 8 interior samples
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[1], s[1]);
}

TEST(CrossingsTest, Table) {
  struct Case {
    std::uint64_t avail, reserve;
    double slope;
    bool ok;
    std::int64_t full, reserve_at;
  };
  // At 10 bytes an hour, 100 bytes last 10 hours (36,000 s) and the 60 above the reserve last 6
  // (21,600 s). The last row would take 1e21 hours, so both times are capped.
  const Case cases[] = {
      {100, 40, 0, false, 0, 0},
      {100, 40, 1, false, 0, 0},
      {100, 40, -10, true, kSeriesNow + 36'000, kSeriesNow + 21'600},
      {100, 100, -10, true, kSeriesNow + 36'000, kSeriesNow},  // at the reserve
      {100, 400, -10, true, kSeriesNow + 36'000, kSeriesNow},  // under it
      {0, 0, -10, true, kSeriesNow, kSeriesNow},               // full already
      {100, 40, -3, true, kSeriesNow + 120'000, kSeriesNow + 72'000},
      {1'000'000'000'000, 0, -1e-9, true, kFarCrossing, kFarCrossing},
  };
  for (const Case& c : cases) {
    const auto x = Crossings(c.avail, c.reserve, kSeriesNow, c.slope);
    ASSERT_EQ(x.has_value(), c.ok) << c.avail << " " << c.slope;
    if (!x) continue;
    EXPECT_EQ(x->full, c.full) << c.avail << " " << c.slope;
    EXPECT_EQ(x->reserve, c.reserve_at) << c.avail << " " << c.slope;
  }
  EXPECT_EQ(Crossings(100, 0, kSeriesNow, -10)->reserve, kSeriesNow + 36'000);
  // NaN compares false with 0, so it counts as not falling.
  EXPECT_FALSE(Crossings(100, 0, kSeriesNow, std::nan("")));
}

}  // namespace
}  // namespace brevane::forecast
