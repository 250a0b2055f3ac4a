/*
 * Pins the forecast's numeric core to hand-worked series and to slower reference computations. The
 * slope tests compare theilSen and medianInPlace with a full sort, exactly, over seeded random
 * input, so a failing round can be repeated. The later tests build sample lists around the fixed
 * time kWindowsNow with At and SeriesEvery, then check jumps, net drops, adjusted points, window
 * validity and the whole-history fit. Several cases come in pairs on either side of a limit, such
 * as 11 against 12 samples, so moving a limit makes one of them fail.
 */
#include "forecast/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "forecast/theil_sen.h"

namespace brevane::forecast {
namespace {

constexpr std::uint64_t kWindowsGB = 1'000'000'000;
constexpr std::uint64_t kWindowsTB = 1000 * kWindowsGB;
constexpr std::int64_t kWindowsNow = 1'765'000'000;

Sample At(std::int64_t t, std::uint64_t avail,
          std::uint64_t total = kWindowsTB) {
  // The same value fills the third and fourth fields, so a test cannot tell which of the two was
  // read. The total matters as well, because the jump tests take the capacity from it.
  return {t, total, avail, avail, 0};
}

// The slope median the plain way: every pair's slope, sorted.
double NaiveTheilSen(const std::vector<point>& p) {
  // Needs at least two points, with no two at one time: an empty slope list would index s[m - 1]
  // out of range, and equal times would divide by zero.
  std::vector<double> s;
  for (std::size_t j = 0; j < p.size(); ++j) {
    for (std::size_t k = j + 1; k < p.size(); ++k) {
      // The callers compare the result exactly, and rounding depends on the order of these
      // operations, so a rearranged formula could differ in the last bit.
      s.push_back(3600 * (p[k].avail - p[j].avail) / (p[k].t - p[j].t));
    }
  }
  std::sort(s.begin(), s.end());
  const std::size_t m = s.size() / 2;
  return s.size() % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

TEST(TheilSenTest, KnownSeries) {
  struct Case {
    const char* what;
    std::vector<point> points;
    double slope;
  };
  // In the wild-sample series 4 of the 10 pairs touch the 1e12 value: one slope is far below -1e9
  // and three are far above. The other six are all -1e9, so both middle slopes are too.
  const Case cases[] = {
      {"two points", {{0, 10}, {3600, 4}}, -6},
      {"odd slopes 1 2 3", {{0, 0}, {3600, 1}, {7200, 4}}, 2},
      {"even count: mean of the middle two",
       {{0, 0}, {3600, 1}, {7200, 4}, {10800, 4}},
       1.5},  // slopes 1, 2, 1, 3, 0, 4/3 -> 1, 4/3 middle? see below
      {"flat", {{0, 7}, {300, 7}, {600, 7}, {900, 7}}, 0},
      {"falling a GB an hour with one wild sample",
       {{0, 10e9}, {900, 9.75e9}, {1800, 9.5e9}, {2700, 1e12}, {3600, 9e9}},
       -1e9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(theilSen(c.points), NaiveTheilSen(c.points)) << c.what;
    // The even series has its median checked after the loop, as an exact fraction.
    if (std::string_view(c.what).starts_with("even")) continue;
    EXPECT_DOUBLE_EQ(theilSen(c.points), c.slope) << c.what;
  }
  // Slopes 1, 2, 4/3, 3, 3/2, 0 sorted: 0 1 4/3 3/2 2 3 -> (4/3 + 3/2) / 2.
  EXPECT_DOUBLE_EQ(theilSen(cases[2].points), (4.0 / 3 + 1.5) / 2);
}

TEST(TheilSenTest, SelectionEqualsSortedMedianBitForBit) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 300; ++round) {
    const int n = 2 + static_cast<int>(rng() % 80);
    std::vector<point> p;
    double t = 1.7e9;
    for (int i = 0; i < n; ++i) {
      // Each step is 1 to 900 seconds, so times strictly increase and the naive version has no
      // zero divisor.
      t += 1 + static_cast<double>(rng() % 900);
      p.push_back({t, static_cast<double>(rng() % 1'000'000'000'000ull)});
      // Copying the previous value produces zero slopes; for i = 0 the point copies itself.
      if (rng() % 5 == 0) p.back().avail = p[i > 0 ? i - 1 : 0].avail;  // ties
    }
    ASSERT_EQ(theilSen(p), NaiveTheilSen(p)) << round;
  }
}

// Long lists take the banded selection; whatever the spread of values,
// including lists whose probe misses the middle, the median is the sorted
// one, bit for bit.
TEST(TheilSenTest, LongListsGiveTheSortedMedian) {
  std::mt19937_64 rng(11);
  auto sorted_median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
  };
  // Each even length is followed by the odd one after it, so both the mean of two middle values
  // and the single middle value are checked.
  for (std::size_t n : {4096u, 4097u, 41616u, 41617u}) {
    std::vector<std::vector<double>> lists(5);
    for (std::size_t i = 0; i < n; ++i) {
      lists[0].push_back(static_cast<double>(rng() % 1'000'000) / 7);
      lists[1].push_back(static_cast<double>(rng() % 3));  // ties
      lists[2].push_back(static_cast<double>(i));          // sorted
      lists[3].push_back(-static_cast<double>(i));
      // The probe sees only the large values: the band misses the middle.
      lists[4].push_back(i % (n / 1024) == 0 ? 1e12 + static_cast<double>(i)
                                             : static_cast<double>(i % 97));
    }
    for (std::size_t k = 0; k < lists.size(); ++k) {
      // A copy is handed over because the selection works in place, while the expected value needs
      // the list as it was built.
      std::vector<double> v = lists[k];
      EXPECT_EQ(medianInPlace(v), sorted_median(lists[k]))
          << "n " << n << " list " << k;
    }
  }
  // 300 points give 300 * 299 / 2 = 44,850 slopes, longer than the longest list above, so the
  // long-list selection is also reached through theilSen.
  std::vector<point> p;
  for (int i = 0; i < 300; ++i) {
    p.push_back({1.7e9 + 300.0 * i,
                 4e11 - 1e6 * i + static_cast<double>(rng() % 200'000'000)});
  }
  EXPECT_EQ(theilSen(p), NaiveTheilSen(p));
}

TEST(TheilSenTest, PairsWithoutTimeApartHaveNoSlope) {
  EXPECT_EQ(theilSen(std::vector<point>{{5, 1}, {5, 9}}), 0);
  EXPECT_EQ(theilSen(std::vector<point>{}), 0);
  // The first two points share a time and their pair is left out. The remaining slopes are (2 - 1)
  // = 1 and (2 - 9) = -7 per hour, with mean -3.
  EXPECT_DOUBLE_EQ(theilSen(std::vector<point>{{5, 1}, {5, 9}, {3605, 2}}),
                   (1.0 + -7.0) / 2);
}

TEST(WindowsTest, InWindowSortsAndKeepsTheLastOfEqualTimes) {
  const std::vector<Sample> in = {At(30, 1), At(10, 2), At(30, 3), At(20, 4),
                                  At(99, 5)};
  // Both bounds are inclusive: 10 and 30 stay and 99 goes. Of the two samples at 30, the later in
  // input order, with value 3, wins.
  const auto out = InWindow(in, 10, 30);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].Avail, 2u);
  EXPECT_EQ(out[1].Avail, 4u);
  EXPECT_EQ(out[2].Avail, 3u);
}

std::vector<Sample> SeriesEvery(std::int64_t start, int n, std::int64_t every,
                                std::uint64_t avail, std::int64_t step,
                                std::uint64_t total = kWindowsTB) {
  std::vector<Sample> s;
  for (int i = 0; i < n; ++i) {
    // The sum is done in signed arithmetic so that a negative step works; avail + step * i must
    // stay at or above zero. The n samples cover (n - 1) * every seconds, so 11 samples 300 s
    // apart span 3000 s.
    s.push_back(At(
        start + i * every,
        static_cast<std::uint64_t>(static_cast<std::int64_t>(avail) + step * i),
        total));
  }
  return s;
}

TEST(WindowsTest, JumpDetection) {
  struct Case {
    const char* what;
    std::vector<Sample> samples;
    std::vector<Jump> jumps;
  };
  const std::int64_t t = kWindowsNow;
  std::vector<Case> cases;
  cases.push_back({"30 GB in one step on 1 TB",
                   {At(t, 500 * kWindowsGB), At(t + 300, 470 * kWindowsGB)},
                   {{t, t + 300, 30'000'000'000, false}}});
  cases.push_back({"30 GB in 3 GB steps over 50 minutes",
                   SeriesEvery(t, 11, 300, 500 * kWindowsGB, -3'000'000'000),
                   {{t, t + 3000, 30'000'000'000, false}}});
  // The total is 30 GB, as in the two cases before, but in 24 small steps. The next case has the
  // same sizes rising, and there one jump is expected: drops and rises are judged differently.
  cases.push_back({"30 GB in 1.25 GB steps over 2 hours is a trend",
                   SeriesEvery(t, 25, 300, 500 * kWindowsGB, -1'250'000'000),
                   {}});
  cases.push_back({"a rise over 2 hours is a jump",
                   SeriesEvery(t, 25, 300, 500 * kWindowsGB, 1'250'000'000),
                   {{t, t + 7200, -30'000'000'000, false}}});
  // 200 GB volume: steps from 1 GiB, jumps from 5 GiB.
  auto two_drops = [&](int small) {
    std::vector<Sample> s = {At(t, 100 * kWindowsGB, 200 * kWindowsGB)};
    auto add = [&](std::int64_t d) {
      s.push_back(At(s.back().T + 300, s.back().Avail - d, 200 * kWindowsGB));
    };
    // With two flat steps between them the second drop ends at t + 1200 and both merge into one 12
    // GB jump. With three, it starts at t + 1200 and stands alone.
    add(6 * kWindowsGB);
    for (int i = 0; i < small; ++i) add(0);
    add(6 * kWindowsGB);
    return s;
  };
  cases.push_back({"drops two small steps apart are one run",
                   two_drops(2),
                   {{t, t + 1200, 12'000'000'000, false}}});
  cases.push_back({"drops three small steps apart are two runs",
                   two_drops(3),
                   {{t, t + 300, 6'000'000'000, false},
                    {t + 1200, t + 1500, 6'000'000'000, false}}});
  cases.push_back({"a step over ten minutes apart is no step",
                   {At(t, 500 * kWindowsGB), At(t + 601, 400 * kWindowsGB)},
                   {}});
  for (const Case& c : cases) {
    EXPECT_EQ(Steps(c.samples, c.samples.back().Total), c.jumps) << c.what;
  }
}

// The kept scan must give every prefix exactly the jumps of scanning the
// prefix itself: runs of steps cut by the prefix's end, passed gaps, runs
// that look far ahead, and a capacity that changes near the end.
TEST(WindowsTest, ScanOfAPrefixEqualsScanningThePrefix) {
  std::mt19937_64 rng(7);
  for (int series = 0; series < 40; ++series) {
    std::vector<Sample> s;
    // 300 steps of 300 s take 90,000 s, which leaves 110,000 s for the longer random gaps before
    // the series would pass now.
    std::int64_t t = kWindowsNow - 200'000;
    std::uint64_t avail = 500 * kWindowsGB;
    for (int i = 0; i < 300; ++i) {
      const auto r = rng() % 100;
      // About one gap in twenty is 700 s or more, beyond the ten minutes that a step may span.
      t += r < 5 ? 700 + static_cast<std::int64_t>(rng() % 3000) : 300;
      const auto move = rng() % 10;
      // Drops and rises around the 1 GiB step, and long runs of one way.
      const std::uint64_t size =
          (rng() % 4 + 1) * kWindowsGB / 2 + kWindowsGB / 4;
      // Sizes are 0.75, 1.25, 1.75 or 2.25 GB, so some fall below 1 GiB (about 1.07 GB) and some
      // above.
      if (move < 3 && avail > 100 * kWindowsGB) avail -= size;
      if (move >= 3 && move < 5) avail += size;
      if (move == 5) avail -= 12 * kWindowsGB;
      std::uint64_t total = kWindowsTB;
      // In every fourth series the samples after index 250 report ten times the capacity, so
      // shorter prefixes end at another capacity than the scanned history does.
      if (series % 4 == 3 && i > 250) total = 10 * kWindowsTB;
      s.push_back(At(t, avail, total));
    }
    const StepScan scan(s);
    // m = 0 is included: an empty prefix must agree with Events too.
    for (std::size_t m = 0; m <= s.size(); ++m) {
      const std::span<const Sample> prefix(s.data(), m);
      const std::vector<Jump> want = Events(prefix, kWindowsNow);
      ASSERT_EQ(scan.Prefix(m), want) << "series " << series << " m " << m;
    }
  }
}

TEST(WindowsTest, NetDropsPairSimilarRisesWithinAnHour) {
  const std::int64_t t = kWindowsNow;
  const std::vector<Jump> paired = {
      {t, t + 300, 40'000'000'000, true},
      {t + 1800, t + 2100, -50'000'000'000, true}};
  EXPECT_EQ(netDrops(paired, 0), 0);
  // 20 GB against 50 GB is not similar enough to pair. The drop then counts in full, and the
  // larger rise is not set against it.
  const std::vector<Jump> unpaired = {
      {t, t + 300, 20'000'000'000, true},
      {t + 1800, t + 2100, -50'000'000'000, true}};
  EXPECT_EQ(netDrops(unpaired, 0), 20e9);
  EXPECT_EQ(netDrops(unpaired, t + 301), 0);  // since counts drop T only
  // The rise begins 3,601 s after the drop ends, one second over the hour, so equal sizes do not
  // pair.
  const std::vector<Jump> far = {{t, t + 300, 40'000'000'000, true},
                                 {t + 3901, t + 4000, -40'000'000'000, true}};
  EXPECT_EQ(netDrops(far, 0), 40e9);
}

TEST(WindowsTest, JumpsAreTakenOutOfThePoints) {
  // A lasting 47 GB drop in the middle of a flat week (one sample an hour,
  // then the drop in two five-minute steps).
  std::vector<Sample> s;
  const std::int64_t start = kWindowsNow - 7 * 86400;
  for (std::int64_t x = start; x < kWindowsNow - 86400; x += 3600) {
    s.push_back(At(x, 500 * kWindowsGB));
  }
  // The last flat sample is 25 hours before now, so the drop ends 24 h 50 min before now.
  const std::int64_t from = s.back().T;
  s.push_back(At(from + 300, 470 * kWindowsGB));  // inside: dropped
  s.push_back(At(from + 600, 453 * kWindowsGB));  // the jump's end: kept as is
  for (std::int64_t x = from + 3600; x <= kWindowsNow; x += 3600) {
    s.push_back(At(x, 453 * kWindowsGB));
  }
  static constexpr std::string_view kAll[] = {"1h", "6h", "24h", "7d"};
  const Fits f = windowsAt(s, kWindowsNow, kAll);
  ASSERT_EQ(f.jumps.size(), 1u);
  EXPECT_EQ(f.jumps[0], (Jump{from, from + 600, 47'000'000'000, true}));
  // A week has 168 hours, so 47 GB becomes about 280 MB per hour.
  const double spread = 47e9 / 168;
  EXPECT_DOUBLE_EQ(f.spread, spread);
  // Every point sits at the level after the jump.
  for (const point& p : f.points) EXPECT_EQ(p.avail, 453e9) << p.t;
  EXPECT_EQ(std::ranges::count_if(
                f.points, [&](const point& p) { return p.t == from + 300; }),
            0);
  // The adjusted points are flat, so the slope is the spread alone. The 24h window carries it as
  // well, although the drop ended before that window began.
  EXPECT_DOUBLE_EQ(f.windows.at("7d").SlopeBytesPerHour, -spread);
  EXPECT_DOUBLE_EQ(f.windows.at("24h").SlopeBytesPerHour, -spread);
  // One sample in 1h: no down spread, not valid.
  const std::vector<Sample> lone(s.begin(), s.end() - 1);
  const Window w1 = windowsAt(lone, kWindowsNow, kAll).windows.at("1h");
  EXPECT_EQ(w1.N, 1);
  EXPECT_EQ(w1.Points, 1);
  EXPECT_EQ(w1.SlopeBytesPerHour, 0);
  EXPECT_FALSE(w1.OK);

  // With about a day of history the spread is over 48 hours.
  std::vector<Sample> day = {At(kWindowsNow - 30 * 3600, 500 * kWindowsGB)};
  for (const Sample& x : s) {
    if (x.T >= from) day.push_back(x);
  }
  // This history reaches back 30 hours, and the same 47 GB gives about 979 MB per hour.
  EXPECT_DOUBLE_EQ(windowsAt(day, kWindowsNow, kAll).spread, 47e9 / 48);
}

TEST(WindowsTest, WindowValidity) {
  static constexpr std::string_view k1h[] = {"1h"};
  // n samples spread evenly over span seconds, ending now.
  auto valid = [&](int n, std::int64_t span) {
    std::vector<Sample> s;
    for (int i = 0; i < n; ++i) {
      // The first sample falls exactly on now - span and the last on now; n must be at least 2.
      s.push_back(At(kWindowsNow - span + span * i / (n - 1),
                     500 * kWindowsGB - 1000 * i));
    }
    return windowsAt(s, kWindowsNow, k1h).windows.at("1h").OK;
  };
  // Count and span are tested separately: 11 samples fail even over the full hour, 12 pass over 30
  // minutes, and 12 fail over 29.
  EXPECT_FALSE(valid(11, 3600));
  EXPECT_TRUE(valid(12, 1800));
  EXPECT_FALSE(valid(12, 29 * 60));
}

TEST(WindowsTest, FitAllNeedsMoreThanAWeek) {
  auto fit = [](std::int64_t span) {
    auto s = SeriesEvery(kWindowsNow - span, 13, span / 12, 500 * kWindowsGB,
                         -1'000'000);
    // span / 12 is truncated: 604,801 / 12 gives 50,400, and the last sample would fall on now -
    // 1. Setting its time restores the exact span.
    s.back().T = kWindowsNow;
    return FitAll(s, kWindowsNow);
  };
  // Exactly seven days, 604,800 s, is not enough; one second more is.
  EXPECT_FALSE(fit(604'800).OK);
  const Window w = fit(604'801);
  EXPECT_TRUE(w.OK);
  EXPECT_LT(w.SlopeBytesPerHour, 0);
}

TEST(WindowsTest, HostileSeriesConvertSafely) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const std::uint64_t all = ~std::uint64_t{0};
  // Times cover the whole signed range and sizes swing between 0 and 2^64 - 1, so a plain
  // difference of either could overflow.
  const std::vector<Sample> s = {{kMin, all, all, all, all},
                                 {kMin + 1, all, 0, 0, 0},
                                 {-1, 0, 0, all, 0},
                                 {0, all, all, 0, all},
                                 {kMax - 1, all, all, all, all},
                                 {kMax, 1, 1, 0, 1}};
  static constexpr std::string_view kAll[] = {"1h", "6h", "24h", "7d"};
  for (std::int64_t now : {kMin, std::int64_t{0}, kMax}) {
    // windowsAt needs samples that are sorted, unique in time, not after now and not empty;
    // InWindow and the check below provide that. The results are dropped, since completing the
    // calls is the point.
    auto in = InWindow(s, kMin, now);
    if (in.empty()) continue;
    (void)Steps(in, all);
    (void)windowsAt(in, now, kAll);
    (void)FitAll(s, now);
  }
  EXPECT_EQ(hoursToDuration(1e300), Duration::max());
  EXPECT_EQ(hoursToDuration(std::nan("")), Duration::max());
  EXPECT_EQ(hoursToDuration(-5), Duration(0));
  EXPECT_EQ(hoursToDuration(1), std::chrono::hours(1));
  EXPECT_EQ(secondsToDuration(kMax), Duration::max());
}

}  // namespace
}  // namespace brevane::forecast
