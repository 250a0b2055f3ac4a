/*
 * Tests the forecast object and its text from generated histories, from estimates built by hand
 * and from a store on disk. Falling makes a steady history ending at the fixed time kNow,
 * forecastFrom estimates it, and the JSON and text are compared with figures worked out from the
 * chosen slope. Further tests cover the choice of jumps, dates far outside the usual range and the
 * errors passed on by loadForecast, which finds its store through an environment variable.
 */
#include "report/forecast_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "cli/json.h"
#include "files/temp_dir_for_test.h"
#include "forecast/samples.h"

namespace brevane::report {
namespace {

using forecast::Jump;
using forecast::Sample;
using ::testing::HasSubstr;

constexpr std::int64_t kNow = 1'765'000'000;
constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint64_t kTB = 1'000'000'000'000;

cli::Time At(std::int64_t unix_seconds) {
  return cli::Time(std::chrono::seconds(unix_seconds));
}

// Five-minute samples over the last `span` seconds up to now, falling
// per_hour bytes an hour to avail now. Whole numbers throughout, so the
// fitted slope is exact.
std::vector<Sample> Falling(std::int64_t span, std::int64_t per_hour,
                            std::uint64_t avail) {
  std::vector<Sample> s;
  // Both ends are included, so a span of two days gives 172800 / 300 + 1 = 577 samples.
  for (std::int64_t t = kNow - span; t <= kNow; t += 300) {
    // Older samples have more space: per_hour is added back for the time left until now. The sum
    // is signed and must not be negative, since it is then cast to unsigned.
    const auto a = static_cast<std::uint64_t>(static_cast<std::int64_t>(avail) +
                                              per_hour * (kNow - t) / 3600);
    s.push_back({t, kTB, a, a, 0});
  }
  return s;
}

// An empty history must still give a complete object, so consumers can read the keys without
// checking for them. It must not be taken for a full disk either, although its available space is
// 0.
TEST(ForecastObjectTest, NoSamplesStillHasEveryKey) {
  const forecastEstimate e = forecastFrom({}, kNow);
  const nlohmann::json o = forecastContract(At(kNow), e);
  for (const char* key : {"avail", "capacity", "reserve", "samples"}) {
    EXPECT_EQ(o[key], 0) << key;
  }
  EXPECT_EQ(o["avail_h"], "0 B");
  EXPECT_EQ(o["primary_window"], "");
  EXPECT_TRUE(o["primary_reason"].is_null());
  EXPECT_EQ(o["confidence"], "low");
  EXPECT_EQ(o["severity"], 0);
  EXPECT_EQ(o["severity_label"], "ok");
  EXPECT_EQ(o["history_span_s"], 0.0);
  for (const char* x : {"eta_full", "eta_reserve"}) {
    for (const char* suffix : {"_s", "_h", "_at"}) {
      EXPECT_TRUE(o[std::string(x) + suffix].is_null()) << x << suffix;
    }
    // The age key is written only along with a real time, so it is absent rather than null.
    EXPECT_FALSE(o.contains(std::string(x) + "_at_age_s")) << x;
  }
  ASSERT_EQ(o["windows"].size(), 4u);
  for (const auto& [name, w] : o["windows"].items()) {
    EXPECT_EQ(w["valid"], false) << name;
    EXPECT_EQ(w["samples"], 0) << name;
    EXPECT_EQ(w["slope_per_day_h"], "+0 B/day (available space)") << name;
  }
  EXPECT_EQ(o["jumps"], nlohmann::json::array());

  EXPECT_THAT(forecastText(e), HasSubstr("Available: unknown\n"));
  // With the measured values set, the heading shows the present space while the rest still reports
  // no history.
  forecastEstimate now = e;
  now.NowAvail = 3 * kGiB;
  now.NowCapacity = 8 * kGiB;
  EXPECT_EQ(forecastText(now),
            "Available: 3.0 GiB of 8.0 GiB (now)\n"
            "Reserve: no samples yet\n"
            "Samples: no samples yet\n"
            "1h: \u2014 available-space trend (0 samples, 0s; insufficient "
            "history)\n"
            "6h: \u2014 available-space trend (0 samples, 0s; insufficient "
            "history)\n"
            "24h: \u2014 available-space trend (0 samples, 0s; insufficient "
            "history)\n"
            "7d: \u2014 available-space trend (0 samples, 0s; insufficient "
            "history)\n"
            "ETA full: insufficient history\n"
            "ETA reserve: insufficient history\n"
            "Confidence: low\n"
            "Severity: ok (0)\n");
}

TEST(ForecastObjectTest, SteadyFillReachesFullIn36Hours) {
  // Falling 1 GiB an hour with 36 GiB left: under the 50 GB reserve of a
  // 1 TB disk, so the reserve is reached now while full lies ahead.
  const auto samples =
      Falling(2 * 86400, static_cast<std::int64_t>(kGiB), 36 * kGiB);
  const forecastEstimate e = forecastFrom(samples, kNow);
  ASSERT_EQ(e.Result.Primary, "24h");
  const nlohmann::json o = forecastContract(At(kNow), e);
  EXPECT_EQ(o["samples"], samples.size());
  EXPECT_EQ(o["history_span_s"], 2 * 86400.0);
  EXPECT_EQ(o["filling"], true);
  EXPECT_EQ(o["primary_reason"], "default");
  EXPECT_EQ(o["eta_full_s"], 36 * 3600);
  EXPECT_EQ(o["eta_full_h"], "1.5 days");
  EXPECT_EQ(o["eta_full_at"], cli::FormatRFC3339(At(kNow + 36 * 3600)));
  // Ages count from the time to now, so a time 36 hours ahead has a negative age.
  EXPECT_EQ(o["eta_full_at_age_s"], -36 * 3600);
  EXPECT_EQ(o["eta_reserve_s"], 0);
  EXPECT_EQ(o["eta_reserve_h"], "now");
  EXPECT_EQ(o["eta_reserve_at"], cli::FormatRFC3339(At(kNow)));
  EXPECT_EQ(o["eta_reserve_at_age_s"], 0);
  EXPECT_EQ(o["severity_label"], "critical");
  EXPECT_EQ(o["windows"]["24h"]["slope_per_day_h"],
            "\u221224.0 GiB/day (available space)");

  const std::string text = forecastText(e);
  EXPECT_THAT(text, HasSubstr("Samples: 577 spanning 48h0m0s\n"));
  // One day of five-minute samples with both ends counted is 86400 / 300 + 1 = 289.
  EXPECT_THAT(text, HasSubstr("24h: -24.00 GiB/day available-space trend "
                              "(289 samples, 24h0m0s; valid)\n"));
  EXPECT_THAT(text, HasSubstr("ETA full: 36.0 hours\nETA reserve: now\n"));
  EXPECT_THAT(text, HasSubstr("Severity: critical (3)\n"));
}

TEST(ForecastObjectTest, FlatDiskIsNotFilling) {
  // With 400 GiB left, neither full nor the reserve is reached, so the missing trend alone decides
  // the result: null times in the object and "not filling" in the text.
  const forecastEstimate e =
      forecastFrom(Falling(2 * 86400, 0, 400 * kGiB), kNow);
  const nlohmann::json o = forecastContract(At(kNow), e);
  EXPECT_EQ(o["filling"], false);
  for (const char* x : {"eta_full", "eta_reserve"}) {
    EXPECT_TRUE(o[std::string(x) + "_s"].is_null()) << x;
    EXPECT_TRUE(o[std::string(x) + "_at"].is_null()) << x;
    EXPECT_FALSE(o.contains(std::string(x) + "_at_age_s")) << x;
  }
  EXPECT_THAT(forecastText(e),
              HasSubstr("ETA full: not filling\nETA reserve: not filling\n"
                        "Confidence: steady\nSeverity: ok (0)\n"));
}

TEST(ForecastObjectTest, TextTrendNeedsTwoPoints) {
  forecastEstimate e;
  e.Samples = 12;
  // The windows start out as defaults; the two set below separate the number of points from
  // validity.
  for (std::string_view name : forecast::kWindowNames) {
    e.Result.Windows[std::string(name)] = {};
  }
  // Valid, but all its samples but one fell inside jumps.
  e.Result.Windows["1h"] = {12, 1, std::chrono::minutes(40), -5e9, true};
  // A loss of 1/24 GiB an hour is 1 GiB a day. Two points are enough to show the trend although
  // the fit isn't valid.
  e.Result.Windows["6h"] = {12, 2, std::chrono::minutes(40), -1.0 * kGiB / 24,
                            false};
  const std::string text = forecastText(e);
  EXPECT_THAT(text, HasSubstr("1h: \u2014 available-space trend (12 samples, "
                              "40m0s; valid)\n"));
  EXPECT_THAT(text, HasSubstr("6h: -1.00 GiB/day available-space trend (12 "
                              "samples, 40m0s; insufficient history)\n"));
}

TEST(ForecastObjectTest, LargestJumpsKeepTimeOrder) {
  std::vector<Jump> jumps;
  // 25 jumps; magnitudes 1..25 GiB, alternate signs, two of 30 GiB.
  for (int i = 0; i < 25; ++i) {
    // Sizes fall with time, from 25 GiB for the first jump to 1 GiB for the last, so order by size
    // and order by time can be told apart.
    const auto size = static_cast<std::int64_t>((25 - i) * kGiB);
    jumps.push_back({kNow - 1000 * (30 - i) - 300, kNow - 1000 * (30 - i),
                     i % 2 == 0 ? size : -size, true});
  }
  // These two were 22 GiB and 5 GiB. The second is negative, so it stays in the list only if
  // magnitudes are compared and not signed values.
  jumps[3].Delta = 30 * kGiB;
  jumps[20].Delta = -static_cast<std::int64_t>(30 * kGiB);
  const std::vector<Jump> top = largestJumps(jumps, 20);
  ASSERT_EQ(top.size(), 20u);
  for (std::size_t i = 1; i < top.size(); ++i) {
    EXPECT_LT(top[i - 1].T, top[i].T);
  }
  // Out: the five smallest (1 to 4 GiB and 6 GiB, since the 5 GiB one was
  // raised to 30).
  EXPECT_EQ(top.back().T, jumps[20].T);
  // Indexes 0 to 18 and 20 survive, so the place before the last holds jump 18; jump 19, of 6 GiB,
  // is dropped.
  EXPECT_EQ(top[18].T, jumps[18].T);
  EXPECT_EQ(largestJumps(jumps, 0).size(), 0u);
  // Equal magnitudes: the earlier one stays.
  const std::vector<Jump> tie = {{0, 10, 5, true}, {0, 20, -5, true}};
  EXPECT_EQ(largestJumps(tie, 1)[0].T, 10);
}

TEST(ForecastObjectTest, JumpObject) {
  // The fields are the start, the end, the change and the exclusion flag. A negative change is
  // space gained, hence "up" below.
  const Jump up{kNow - 3900, kNow - 3600, -static_cast<std::int64_t>(8 * kGiB),
                true};
  const nlohmann::json o = jumpJSON(up, At(kNow));
  EXPECT_EQ(o["direction"], "up");
  EXPECT_EQ(o["delta"], -static_cast<std::int64_t>(8 * kGiB));
  EXPECT_EQ(o["delta_h"], "\u22128.0 GiB");
  EXPECT_EQ(o["excluded_from_fit"], true);
  EXPECT_EQ(o["at"], cli::FormatRFC3339(At(kNow - 3600)));
  EXPECT_EQ(o["at_age_s"], 3600);
  EXPECT_EQ(o["from_age_s"], 3900);
  EXPECT_EQ(jumpJSON({0, 0, 0, false}, At(kNow))["direction"], "down");
}

TEST(ForecastObjectTest, TimesBeyondWhatATimeHolds) {
  // The range includes a time before the epoch: -86401 floors to day -2 with 86399 seconds left,
  // which is 23:59:59 and not a negative time of day.
  for (std::int64_t t :
       {0LL, 951'782'400LL, 1'765'000'000LL, -86'401LL, 4'102'444'800LL}) {
    EXPECT_EQ(unixRFC3339(t), cli::FormatRFC3339(At(t))) << t;
  }
  // 2^62 - 1 seconds: a crossing capped at the far end of time.
  EXPECT_EQ(unixRFC3339((1LL << 62) - 1), "146138514283-06-19T07:45:03Z");
  nlohmann::json o;
  withWideTime(o, "x", static_cast<wideNanos>((1LL << 62) - 1) * 1'000'000'000,
               At(kNow));
  // The difference still fits in 64 bits, so the age is exact and not clamped.
  EXPECT_EQ(o["x_age_s"], kNow - ((1LL << 62) - 1));
  // The largest duration from now saturates nothing: the ETA keys stay
  // consistent far past the year 2262.
  forecastEstimate e = forecastFrom(Falling(2 * 86400, 1, 400 * kGiB), kNow);
  ASSERT_TRUE(e.Result.Filling);
  const nlohmann::json f = forecastContract(At(kNow), e);
  // The time is now plus the eta, and both figures are truncated toward zero, so they match
  // exactly with opposite signs.
  EXPECT_EQ(f["eta_full_at_age_s"], -f["eta_full_s"].get<std::int64_t>());
  // This compares text, which orders the dates correctly as long as both years have four digits.
  EXPECT_GT(f["eta_full_at"].get<std::string>(), "2262");
}

TEST(ForecastObjectTest, LoadForecastErrors) {
  files::testing::TempDir tmp;
  ::setenv("BREVANE_HOME", "relative/store", 1);
  auto e = loadForecast(At(kNow));
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message(), "BREVANE_HOME must be an absolute path");

  ::setenv("BREVANE_HOME", tmp.path().c_str(), 1);
  e = loadForecast(At(kNow));
  ASSERT_TRUE(e) << e.error().message();
  // A store without a sample file is an empty history and not an error.
  EXPECT_EQ(e->Samples, 0);

  // The length is passed explicitly because the text contains zero bytes, at which a plain C
  // string would end.
  files::testing::WriteText(tmp.path() + "/samples.bin",
                            std::string("BVS1\x02\0\0\0", 8));
  e = loadForecast(At(kNow));
  ASSERT_FALSE(e);
  // loadForecast returns the read error unchanged, so its identity can still be tested.
  EXPECT_TRUE(e.error().Is(forecast::ErrBadHeader()));
  ::unsetenv("BREVANE_HOME");
}

}  // namespace
}  // namespace brevane::report
