// The forecast command as a caller runs it: sample histories written into
// a store, the text, the forecast object and the series document read
// back, and the usage errors with their exit statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "run_engine.h"
#include "scan_fixture.h"
#include "serve_client.h"

namespace brevane::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Sample histories are written byte by byte into a store, the engine is run with its clock fixed
// at one instant, and its forecasts are compared with figures worked out from the samples. A test
// calls Samples, usually with the output of Fill, before it runs anything; without that call the
// store does not exist. Run, Json and the serve client share the environment from Env, so text,
// JSON and series answers describe the same moment and can be compared with each other.
constexpr std::int64_t kForecastNow = 1'765'000'000;  // 2025-12-06T05:46:40Z
// The same instant as kForecastNow. Samples are stamped from the number and the engine's clock is
// set from this text, so the two must change together or every expected age shifts.
constexpr char kNowText[] = "2025-12-06T05:46:40Z";
constexpr std::uint64_t kGiB = 1ull << 30;
// Decimal, unlike kGiB: as the volume's size it prints as 931.3 GiB.
constexpr std::uint64_t kTB = 1'000'000'000'000;

struct Sample {
  std::int64_t t;
  std::uint64_t avail;
};

// The file is the four letters, a 4-byte 1, then 40 bytes a sample: time, volume size, the
// available bytes twice, and 1000. The 577 samples of Fill thus take 8 + 577 * 40 = 23,088 bytes.
void WriteSamples(const std::string& path, const std::vector<Sample>& s) {
  std::string bytes = "BVS1";
  // Writes the n low bytes of v, lowest first, whatever the host's byte order: put(1, 4) gives 01
  // 00 00 00.
  auto put = [&bytes](std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      bytes.push_back(static_cast<char>(v >> (8 * i)));
  };
  put(1, 4);
  for (const Sample& x : s) {
    put(static_cast<std::uint64_t>(x.t), 8);
    put(kTB, 8);
    put(x.avail, 8);
    put(x.avail, 8);
    put(1000, 8);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

// Five-minute samples over two days falling 1 GiB an hour to avail now,
// with a burst of 30 GiB written and kept 6 hours ago.
std::vector<Sample> Fill(std::uint64_t avail, bool jump) {
  std::vector<Sample> s;
  // Both ends are included: 172,800 s / 300 s = 576 steps, so 577 samples, the count the series
  // test expects.
  for (std::int64_t t = kForecastNow - 2 * 86400; t <= kForecastNow; t += 300) {
    // Multiplied before dividing to keep part hours: 300 s before now adds 89,478,485 bytes, where
    // 300 / 3600 alone would be 0.
    std::uint64_t a =
        avail + kGiB * static_cast<std::uint64_t>(kForecastNow - t) / 3600;
    // The sample exactly 6 hours old is already without the 30 GiB, so the drop falls between it
    // and the one five minutes earlier. The oldest sample has avail + 48 + 30 GiB.
    if (jump && t < kForecastNow - 6 * 3600) a += 30 * kGiB;
    s.push_back({t, a});
  }
  return s;
}

class ForecastTest : public ::testing::Test {
 protected:
  ForecastTest() { store_ = tmp_.path() + "/store"; }
  EnvChanges Env() const {
    return {{"BREVANE_HOME", store_},
            {"HOME", tmp_.path()},
            {"BREVANE_FAKE_NOW", kNowText}};
  }
  Outcome Run(const std::vector<std::string>& args) const {
    return RunEngine(args, Env());
  }
  // For runs that should succeed. Output that is not JSON gives a discarded value instead of an
  // exception from the parser.
  nlohmann::json Json(const std::vector<std::string>& args) const {
    Outcome r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out, nullptr, false);
  }
  void Samples(const std::vector<Sample>& s) const {
    std::filesystem::create_directories(store_);
    WriteSamples(store_ + "/samples.bin", s);
  }

  TempDir tmp_;
  std::string store_;
};

TEST_F(ForecastTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // 1 and 501 lie just outside the accepted 2 to 500. A window of 7d is valid in itself and is
  // refused only because --series is absent.
  const Case cases[] = {
      {{"--window", "7d"}, "forecast: --window and --points need --series"},
      {{"--points", "9"}, "forecast: --window and --points need --series"},
      {{"extra"}, "forecast: no positional arguments expected"},
      {{"--series", "--window", "30m"},
       "forecast_series: window must be 6h, 24h, 7d or all, not \"30m\""},
      {{"--series", "--points", "1"},
       "forecast_series: points must be 2 to 500, not 1"},
      {{"--series", "--points", "501"},
       "forecast_series: points must be 2 to 500, not 501"},
      {{"--frobnicate"}, "flag provided but not defined: -frobnicate"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"forecast"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = Run(args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_THAT(r.err, HasSubstr(c.err)) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
  }
  // 0 means not given.
  EXPECT_EQ(Run({"forecast", "--points", "0"}).status, 0);
}

TEST_F(ForecastTest, NoStoreYet) {
  Outcome r = Run({"forecast"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The free space now, not the zeros of an estimate without samples.
  EXPECT_THAT(r.out, StartsWith("Available: "));
  EXPECT_THAT(r.out, HasSubstr(" (now)\nReserve: no samples yet\n"
                               "Samples: no samples yet\n"));
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("0 B of 0 B")));
  const nlohmann::json d = Json({"forecast", "--json"});
  EXPECT_EQ(d["schema"], "brevane.forecast/1");
  // The engine takes its time from the fixed clock, which is why the age below is exactly 0.
  EXPECT_EQ(d["generated_at"], kNowText);
  EXPECT_EQ(d["generated_at_age_s"], 0);
  EXPECT_EQ(d["samples"], 0);

  const nlohmann::json s = Json({"forecast", "--series"});
  EXPECT_EQ(s["state"], "collecting");
  EXPECT_EQ(s["hint"],
            "Collecting data: the forecast appears after about 30 minutes of "
            "history.");
  EXPECT_TRUE(s["projection"].is_null());
  for (const auto& [key, value] : s["crossings"].items()) {
    EXPECT_TRUE(value.is_null()) << key;
  }
  // The document keeps its shape without samples: four fits and empty arrays, with null only for
  // the projection and the crossings.
  EXPECT_EQ(s["fits"].size(), 4u);
  EXPECT_EQ(s["samples"], nlohmann::json::array());
  EXPECT_EQ(s["annotations"], nlohmann::json::array());
}

TEST_F(ForecastTest, BadStoreAndBadHistory) {
  Outcome r = RunEngine({"forecast"}, {{"BREVANE_HOME", "relative"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("BREVANE_HOME must be an absolute path"));
  std::filesystem::create_directories(store_);
  // Differs from the "BVS1" that WriteSamples puts first. A bad history is status 1, not the 2 of
  // a usage error, and leaves stdout empty.
  std::ofstream(store_ + "/samples.bin") << "BVS2\x01";
  for (const char* flag : {"--json", "--series"}) {
    r = Run({"forecast", flag});
    EXPECT_EQ(r.status, 1) << flag;
    EXPECT_THAT(r.err, HasSubstr("invalid history header")) << flag;
    EXPECT_EQ(r.out, "") << flag;
  }
}

TEST_F(ForecastTest, SteadyFillWithAJump) {
  Samples(Fill(200 * kGiB, true));
  const nlohmann::json d = Json({"forecast", "--json"});
  EXPECT_EQ(d["primary_window"], "24h");
  EXPECT_EQ(d["filling"], true);
  // The 30 GiB that stayed are spread over the two days of history: 1.625
  // GiB an hour in all.
  EXPECT_EQ(d["eta_full_h"], "5.1 days");
  ASSERT_EQ(d["jumps"].size(), 1u);
  // The direction is that of the free space, while the amount below is signed as growth in use,
  // hence "down" with a plus.
  EXPECT_EQ(d["jumps"][0]["direction"], "down");
  EXPECT_EQ(d["jumps"][0]["delta_h"], "+30.1 GiB");  // with its 5 minutes
  EXPECT_EQ(d["jumps"][0]["at_age_s"], 6 * 3600);

  Outcome text = Run({"forecast"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_THAT(text.out, StartsWith("Available: 200.0 GiB of 931.3 GiB\n"));
  // 200 GiB at about 1.625 GiB an hour last some 123 hours, the 5.1 days of the JSON. The reserve
  // is reached 28.6 hours sooner, about 46.5 GiB at that rate.
  EXPECT_THAT(text.out,
              HasSubstr("ETA full: 122.9 hours\nETA reserve: 94.3 hours\n"));

  // The series: spikes kept within the budget, the jump annotated (no
  // growth history here, so without a culprit), the primary fit agreeing
  // with the badge.
  const nlohmann::json s =
      Json({"forecast", "--series", "--points", "10", "--window", "all"});
  EXPECT_EQ(s["schema"], "brevane.forecast_series/1");
  EXPECT_EQ(s["state"], "filling");
  EXPECT_EQ(s["window"], "all");
  EXPECT_EQ(s["samples_in_window"], 577);
  EXPECT_EQ(s["points"], 10);
  // Thinning 577 samples to 10 must keep both the oldest and the newest.
  EXPECT_EQ(s["samples"][0]["t"], kForecastNow - 2 * 86400);
  EXPECT_EQ(s["samples"][9]["t"], kForecastNow);
  // The two documents come from separate runs; their times can be equal only because the clock is
  // fixed.
  EXPECT_EQ(s["crossings"]["full_in_s"], d["eta_full_s"]);
  EXPECT_EQ(s["crossings"]["full_at"], d["eta_full_at"]);
  EXPECT_EQ(s["fits"]["24h"]["full_at"], s["crossings"]["full_at"]);
  EXPECT_EQ(s["fits"]["all"]["valid"], false);  // 2 days only
  EXPECT_EQ(s["projection"]["from"], kNowText);
  ASSERT_EQ(s["annotations"].size(), 1u);
  EXPECT_TRUE(s["annotations"][0]["culprit"].is_null());
  // The jump ends exactly at the 6h window's start: still shown.
  EXPECT_EQ(
      Json({"forecast", "--series", "--window", "6h"})["annotations"].size(),
      1u);
}

TEST_F(ForecastTest, ServeAnswersTheSeries) {
  Samples(Fill(200 * kGiB, false));
  // Started after the samples are written, with the same store and clock as the command line runs.
  ServeClient serve(BREVANE_BINARY, Env());
  nlohmann::json r = serve.Ask(
      {{"id", 1}, {"op", "forecast_series"}, {"window", "7d"}, {"points", 4}});
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["window"], "7d");
  EXPECT_EQ(r["points"], 4);
  // A second request to the same process. The bad window comes back as an answer with ok false, in
  // the wording the command line uses.
  r = serve.Ask({{"id", 2}, {"op", "forecast_series"}, {"window", "1y"}});
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["error"],
            "forecast_series: window must be 6h, 24h, 7d or all, not \"1y\"");
}

}  // namespace
}  // namespace brevane::e2e
