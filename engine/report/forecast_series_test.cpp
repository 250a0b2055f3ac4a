/*
 * Checks the forecast document against sample histories whose values are known in advance. The
 * fixture points BREVANE_HOME at a temporary store, Falling computes a straight-line history,
 * Write encodes it as samples.bin, and Series asks for the document at the fixed time kAt. A test
 * therefore has to write its samples before it calls Series. The expected numbers follow from the
 * five-minute spacing and the chosen slope, or from the badge's own forecast over the same store.
 */
#include "report/forecast_series.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "files/temp_dir_for_test.h"
#include "forecast/samples.h"
#include "report/forecast_object.h"

namespace brevane::report {
namespace {

using forecast::Sample;
using nlohmann::json;

constexpr std::int64_t kSeriesNow = 1'765'000'000;
constexpr std::uint64_t kSeriesGiB = 1ull << 30;
constexpr std::uint64_t kSeriesTB = 1'000'000'000'000;
const cli::Time kAt{std::chrono::seconds(kSeriesNow)};

// A store whose samples.bin holds the given samples; BREVANE_HOME names it
// while the fixture lives.
class SeriesTest : public ::testing::Test {
 protected:
  SeriesTest() { ::setenv("BREVANE_HOME", tmp_.path().c_str(), 1); }
  ~SeriesTest() override { ::unsetenv("BREVANE_HOME"); }

  // The layout is an eight-byte header, then the words of each record with the lowest byte first,
  // whatever the byte order of the host. The header's second half is appended with an explicit
  // length because it contains NUL bytes.
  void Write(const std::vector<Sample>& samples) {
    std::string bytes(forecast::kHistoryMagic, 4);
    bytes.append("\x01\0\0\0", 4);
    for (const Sample& s : samples) {
      for (std::uint64_t w : forecast::ToRecord(s)) {
        for (int i = 0; i < 8; ++i) {
          bytes.push_back(static_cast<char>(w >> (8 * i)));
        }
      }
    }
    files::testing::WriteText(tmp_.path() + "/samples.bin", bytes);
  }

  // Five-minute samples over span seconds up to now, falling per_hour.
  void Falling(std::int64_t span, std::uint64_t per_hour, std::uint64_t avail) {
    std::vector<Sample> s;
    // Both ends are included, so a span yields span / 300 + 1 samples: two days give 577, of which
    // the last 24 hours hold 289.
    for (std::int64_t t = kSeriesNow - span; t <= kSeriesNow; t += 300) {
      // Multiplying before dividing keeps the five-minute steps: at 1 GiB an hour, the sample 300
      // seconds back is 89478485 bytes higher.
      const std::uint64_t a =
          avail + per_hour * static_cast<std::uint64_t>(kSeriesNow - t) / 3600;
      // Free is kept 1 GiB above avail so that a mix-up of the two shows in the results.
      s.push_back({t, kSeriesTB, a + kSeriesGiB, a, 0});
    }
    Write(s);
  }

  json Series(std::string_view window, std::int64_t points = 0) {
    auto doc = forecastSeries(window, points, kAt);
    EXPECT_TRUE(doc) << doc.error().message();
    return doc ? *doc : json();
  }

  // Constructed before the fixture's constructor body reads its path, and destroyed only after the
  // destructor has unset the variable.
  files::testing::TempDir tmp_;
};

TEST_F(SeriesTest, CrossingsAreTheBadgesTimes) {
  Falling(2 * 86400, kSeriesGiB, 300 * kSeriesGiB);
  const json s = Series("");
  auto e = loadForecast(kAt);
  ASSERT_TRUE(e);
  const json badge = forecastContract(kAt, *e);
  EXPECT_EQ(s["window"], "24h");
  EXPECT_EQ(s["points_requested"], 500);
  EXPECT_EQ(s["state"], "filling");
  EXPECT_TRUE(s["hint"].is_null());
  EXPECT_EQ(s["crossings"]["full_in_s"], badge["eta_full_s"]);
  EXPECT_EQ(s["crossings"]["full_at"], badge["eta_full_at"]);
  EXPECT_EQ(s["crossings"]["reserve_in_s"], badge["eta_reserve_s"]);
  EXPECT_EQ(s["crossings"]["reserve_at_age_s"], badge["eta_reserve_at_age_s"]);
  EXPECT_EQ(s["fits"]["24h"]["full_at"], s["crossings"]["full_at"]);
  EXPECT_EQ(s["fits"]["24h"]["reserve_at"], s["crossings"]["reserve_at"]);
  // The whole-history fit is expected only when the window asked for is "all", as in
  // WholeHistoryFit.
  EXPECT_FALSE(s["fits"].contains("all"));
  // The 7d window is not valid with two days: no crossings of its own.
  EXPECT_TRUE(s["fits"]["7d"]["full_at"].is_null());
  EXPECT_EQ(s["projection"]["avail"], 300 * kSeriesGiB);
  EXPECT_EQ(s["projection"]["slope_bytes_per_hour"],
            s["fits"]["24h"]["slope_bytes_per_hour"]);
  // The 24h window's samples, all of them within the budget.
  EXPECT_EQ(s["samples_in_window"], 289);
  EXPECT_EQ(s["points"], 289);
  const json& last = s["samples"].back();
  EXPECT_EQ(last["t"], kSeriesNow);
  EXPECT_EQ(last["avail"], 300 * kSeriesGiB);
  EXPECT_EQ(last["free"], 301 * kSeriesGiB);
  // Used is the total less avail, not less free, so the extra 1 GiB of free space counts as used:
  // 677877452800 bytes, or 631.3 GiB.
  EXPECT_EQ(last["used"], kSeriesTB - 300 * kSeriesGiB);
  EXPECT_EQ(last["used_h"], "631.3 GiB");
}

TEST_F(SeriesTest, WholeHistoryFit) {
  // Exactly 7 days: the all fit is there but not valid; a day more and it
  // is.
  Falling(7 * 86400, kSeriesGiB / 10, 500 * kSeriesGiB);
  json s = Series("all", 50);
  ASSERT_TRUE(s["fits"].contains("all"));
  EXPECT_EQ(s["fits"]["all"]["valid"], false);
  EXPECT_EQ(s["points"], 50);
  EXPECT_EQ(s["samples_in_window"], 7 * 288 + 1);

  Falling(8 * 86400, kSeriesGiB / 10, 500 * kSeriesGiB);
  s = Series("all", 50);
  EXPECT_EQ(s["fits"]["all"]["valid"], true);
  // The tolerance absorbs the integer division in kSeriesGiB / 10 and in the samples.
  EXPECT_NEAR(s["fits"]["all"]["slope_bytes_per_hour"].get<double>(),
              -0.1 * kSeriesGiB, 1e3);
  EXPECT_TRUE(s["fits"]["all"]["full_at"].is_string());
  EXPECT_EQ(Series("7d")["samples_in_window"], 7 * 288 + 1);
  EXPECT_EQ(Series("6h")["samples_in_window"], 73);
}

TEST_F(SeriesTest, FlatDiskIsNotFilling) {
  Falling(2 * 86400, 0, 300 * kSeriesGiB);
  // Two is the smallest point budget that is accepted.
  const json s = Series("24h", 2);
  EXPECT_EQ(s["state"], "not_filling");
  EXPECT_EQ(s["points"], 2);
  for (const auto& [key, value] : s["crossings"].items()) {
    EXPECT_TRUE(value.is_null()) << key;
  }
  EXPECT_EQ(s["projection"]["slope_bytes_per_hour"], 0.0);
  EXPECT_TRUE(s["fits"]["24h"]["full_at"].is_null());
}

}  // namespace
}  // namespace brevane::report
