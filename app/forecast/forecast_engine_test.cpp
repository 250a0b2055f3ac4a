// The forecast graph's model over the real engine: the fixture history
// store answers forecast_series for every window the graph offers, and a
// fresh store (collecting, capacity 0) gives finite values everywhere.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <future>

#include "app/client/engine.h"
#include "app/forecast/forecast_chart.h"
#include "app/forecast/forecast_loader.h"
#include "proc/runner.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;
namespace FC = ForecastChart;

constexpr char kNowText[] = "2026-03-01T12:00:00Z";
// The same instant as kNowText in Unix seconds. The two must change together, because the
// processes read the text while the checks and the loader use the number.
constexpr double kForecastNow = 1772366400;

// The fixture writer and the engine both run with this environment, so they agree on the store
// folder and on the time.
Engine::Environment Store(const fs::path& dir) {
  return {{"BREVANE_HOME", (dir / "store").string()},
          {"HOME", (dir / "home").string()},
          {"BREVANE_FAKE_NOW", kNowText},
          {"PATH", "/usr/bin:/bin"}};
}

// Turns the loader's callback into a plain return value by waiting for it. The callback must run
// inside series or on another thread: one queued for this thread would never get its turn, and get
// would wait for ever. The lambda may hold the local promise by reference because the function
// does not return before the value is set.
ForecastLoader::Reply Load(ForecastLoader& loader, const std::string& window) {
  std::promise<ForecastLoader::Reply> reply;
  loader.series(window, kForecastNow, [&](ForecastLoader::Reply r) {
    reply.set_value(std::move(r));
  });
  return reply.get_future().get();
}

// A missing value passes, since a projection that never reaches a level has no time for it.
bool Finite(std::optional<double> v) { return !v || std::isfinite(*v); }

// Gives each test a temporary folder with a store and a home of its own. A test that wants history
// calls WriteHistory before Loader; one that leaves it out meets an empty store.
class ForecastEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place with the name it chose.
    char dir[] = "/tmp/brevane-forecast-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    fs::create_directories(dir_ / "store");
    fs::create_directories(dir_ / "home");
  }
  void TearDown() override {
    // The engine goes before the folder it works in. The error code then keeps a failed removal
    // from throwing.
    engine_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void WriteHistory() {
    proc::RunSpec spec;
    spec.argv = {BREVANE_BINARY, "query", "fixture",
                 "--history",    "--now", kNowText};
    // env is an optional and needs a list in it before the loop can push to it.
    spec.env.emplace();
    for (const auto& [key, value] : Store(dir_)) {
      spec.env->push_back(key + "=" + value);
    }
    spec.limit = std::chrono::seconds(120);
    Result<std::string> out = proc::Output(spec);
    // A failure here returns from this helper only, not from the test that called it.
    ASSERT_TRUE(out.has_value()) << out.error().message();
  }

  // The fixture owns the engine because the returned loader fetches through it: the loader is a
  // local of the test body and is gone before TearDown resets engine_. A second call would destroy
  // the engine an earlier loader was given.
  ForecastLoader Loader() {
    engine_ = std::make_unique<Engine>(
        BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"},
        Store(dir_));
    return ForecastLoader(60, EngineFetch(*engine_));
  }

  fs::path dir_;
  std::unique_ptr<Engine> engine_;
};

TEST_F(ForecastEngineTest, FixtureHistoryReadsAsTheGraphSaysIt) {
  WriteHistory();
  ForecastLoader loader = Loader();
  // London is on UTC on 1 March but an hour ahead on 30 April and 30 May, so crossings exactly 60
  // and 90 days after 12:00 UTC read as ~13:00. This shows that the labels use the offset of the
  // crossing's date, not that of now.
  const auto london = Calendar::named("Europe/London");
  ASSERT_TRUE(london);
  const struct {
    const char* window;
    const char* trendWindow;  // 6 h has no fit of its own here
    int days;
    const char* full;
    const char* reserve;
  } cases[] = {
      {"6h", "24h", 1, "full · Sat 30 May ~13:00 · in 90 days",
       "reserve · Thu 30 Apr ~13:00 · in 60 days"},
      {"24h", "24h", 1, "full · Sat 30 May ~13:00 · in 90 days",
       "reserve · Thu 30 Apr ~13:00 · in 60 days"},
      {"7d", "7d", 7, "full · Sat 30 May ~13:00 · in 90 days",
       "reserve · Thu 30 Apr ~13:00 · in 60 days"},
      {"all", "all", 30, "full · Sat 30 May ~13:00 · in 90 days",
       "reserve · Thu 30 Apr ~13:00 · in 60 days"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    ForecastLoader::Reply reply = Load(loader, c.window);
    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    const ForecastSeries& s = *reply;
    // One loader serves every window in turn, so this catches a reply handed out for the wrong
    // one.
    EXPECT_EQ(s.window, c.window);
    EXPECT_EQ(s.state, "filling");
    // The document's main fit stays on 24h whichever window is asked for, while the trend below
    // follows the asked window where that has a fit.
    EXPECT_EQ(s.fit.window, "24h");
    EXPECT_EQ(s.capacity, 2e12);
    EXPECT_GT(s.fit.slopePerHour, 0);
    ASSERT_GE(s.samples.size(), 2u);
    // Holds only if the engine took its time from BREVANE_FAKE_NOW.
    EXPECT_EQ(s.samples.back().t, kForecastNow);

    const FC::Trend trend = FC::trend(s, c.window);
    EXPECT_EQ(trend.window, c.trendWindow);
    EXPECT_EQ(trend.own, trend.window == c.window);
    const FC::Projection p = FC::projection(s);
    // Both times are dereferenced below, so the test has to stop here if either is missing.
    ASSERT_TRUE(p.filling && p.fullAt && p.reserveAt);
    EXPECT_EQ(
        FC::headline(p, kForecastNow, trend.window),
        "Full in 90 days at the " + FC::windowLabel(trend.window) + " rate");
    EXPECT_EQ(FC::outlook(p, kForecastNow), "full in 90 days");
    EXPECT_EQ(FC::crossingLabel("full", *p.fullAt, kForecastNow, *london),
              c.full);
    EXPECT_EQ(FC::crossingLabel("reserve", *p.reserveAt, kForecastNow, *london),
              c.reserve);
    // Each window leads to the same 90 days as the badge, so there is no differing story to point
    // out.
    EXPECT_EQ(FC::badgeWindow(s, c.window, kForecastNow), std::nullopt);
    EXPECT_EQ(FC::historyDays(s), c.days);
    EXPECT_TRUE(FC::enoughHistory(s));

    // Full lies beyond the week the chart shows.
    const double until = kForecastNow + FC::horizon;
    const auto seg = FC::segment(s, trend, until);
    ASSERT_TRUE(seg);
    // Full is 90 days away and the chart ends after 7, so the segment stops at the edge but still
    // carries the real crossing time, equal to the projection's.
    EXPECT_EQ(seg->end, FC::Segment::End::offChart(*p.fullAt));
    const std::vector<FC::FanPoint> fan =
        FC::fan(s, until, 24, FC::fanWindows(s, c.window));
    // 24 steps have 25 end points, the newest sample included.
    ASSERT_EQ(fan.size(), 25u);
    EXPECT_LE(fan.back().lo, fan.back().hi);
    const FC::Range y = FC::yDomain(s, {"24h", "7d"}, until, false);
    // Strict comparisons: the range has to leave room below the first sample and above the
    // capacity line.
    EXPECT_LT(y.lower, s.samples.front().used);
    EXPECT_GT(y.upper, s.capacity);
    // The threshold is 5 GiB and the settle time half an hour.
    EXPECT_TRUE(
        FC::jumps(s, 5368709120.0, {}, 1800).empty());  // a steady history
  }
  // A window the engine refuses: its error, unchanged.
  ForecastLoader::Reply refused = Load(loader, "30m");
  // error() may only be read when there is no value, hence the fatal check first.
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "forecast_series: window must be 6h, 24h, 7d or all, not \"30m\"");
}

// No WriteHistory here: with no samples and a capacity of 0, divisions by either could yield NaN
// or infinity, so the checks look for finite numbers and empty results.
TEST_F(ForecastEngineTest, AFreshStoreGivesFiniteValues) {
  ForecastLoader loader = Loader();
  const auto utc = Calendar::named("UTC");
  ASSERT_TRUE(utc);
  for (const char* window : {"6h", "24h", "7d", "all"}) {
    SCOPED_TRACE(window);
    ForecastLoader::Reply reply = Load(loader, window);
    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    const ForecastSeries& s = *reply;
    EXPECT_EQ(s.state, "collecting");
    EXPECT_EQ(s.capacity, 0);
    EXPECT_TRUE(s.samples.empty());

    for (const FC::Trend& t : {FC::trend(s, window), FC::badge(s, window)}) {
      EXPECT_TRUE(std::isfinite(t.slopePerHour));
      const FC::Projection p = FC::projection(s, t);
      EXPECT_FALSE(p.filling);
      EXPECT_TRUE(Finite(p.fullAt) && Finite(p.reserveAt));
      EXPECT_EQ(FC::segment(s, t, kForecastNow + FC::horizon), std::nullopt);
    }
    EXPECT_TRUE(FC::fan(s, kForecastNow + FC::horizon, 24).empty());
    for (bool free : {false, true}) {
      const FC::Range y = FC::yDomain(s, {"24h", "7d"}, kForecastNow, free);
      EXPECT_TRUE(std::isfinite(y.lower) && std::isfinite(y.upper));
      // An empty range would make a chart that scales by upper - lower divide by zero, so even a
      // store without data needs a height.
      EXPECT_LT(y.lower, y.upper);
    }
    // With no fit in any window the headline still names the window asked for.
    EXPECT_EQ(FC::headline(FC::projection(s), kForecastNow, window),
              "Not filling at the " + FC::windowLabel(window) + " rate");
    EXPECT_EQ(FC::historyDays(s), 1);
    EXPECT_FALSE(FC::enoughHistory(s));
    EXPECT_EQ(FC::readout(s, kForecastNow), std::nullopt);
    EXPECT_TRUE(FC::jumps(s, 5368709120.0, {}, 1800).empty());
    EXPECT_EQ(FC::badgeWindow(s, window, kForecastNow), std::nullopt);
  }
}

}  // namespace
}  // namespace brevane::kit
