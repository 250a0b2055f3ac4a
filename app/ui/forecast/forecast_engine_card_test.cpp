// The forecast card over the real engine: a fixture store with a month of
// history answers forecast_series for each window, and the card says what
// trend it draws (6 h has no fit of its own there: the fallback sentence;
// all: the whole-history sentence). The cards are rendered to look at.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <future>

#include "app/client/engine.h"
#include "app/entry/test_support.h"
#include "app/forecast/forecast_loader.h"
#include "app/ui/forecast/forecast_graph.h"
#include "app/ui/forecast/forecast_test_series.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "proc/runner.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
// Passed to the fixture query and, through the environment, to the engine, so that the history
// written and the engine that reads it share one clock.
constexpr char kEngineNow[] = "2026-12-10T12:00:00Z";

TEST(ForecastEngineCardTest, EachWindowOfTheFixtureStore) {
  testing::QtWarningsFail strict;
  // An array, not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char dir[] = "/tmp/brevane-forecast-card-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const fs::path root = dir;
  const kit::Engine::Environment env{
      {"BREVANE_HOME", (root / "store").string()},
      {"HOME", (root / "home").string()},
      {"BREVANE_FAKE_NOW", kEngineNow},
      {"PATH", "/usr/bin:/bin"}};
  proc::RunSpec fixture;
  fixture.argv = {BREVANE_BINARY, "query", "fixture",
                  "--history",    "--now", kEngineNow};
  // The list is optional, so it has to exist before the loop can add to it.
  fixture.env.emplace();
  for (const auto& [key, value] : env)
    fixture.env->push_back(key + "=" + value);
  fixture.limit = std::chrono::seconds(120);
  // Runs to its end before the engine starts, since the engine answers from the store under the
  // same BREVANE_HOME.
  ASSERT_TRUE(proc::Output(fixture).has_value());
  auto engine = std::make_unique<kit::Engine>(
      BREVANE_BINARY, std::vector<std::string>{"serve", "--stdio"}, env);
  kit::ForecastLoader loader(60, kit::EngineFetch(*engine));

  const struct {
    model::ForecastWindow window;
    const char* caption;
  } cases[] = {
      {model::ForecastWindow::h6,
       "Confidence: steady. Too little history for a 6 h trend; the line "
       "uses the last 24 h."},
      {model::ForecastWindow::h24,
       "Confidence: steady. Trend fitted over the last 24 h."},
      {model::ForecastWindow::d7,
       "Confidence: steady. Trend fitted over the last 7 d."},
      {model::ForecastWindow::all,
       "Confidence: steady. Trend fitted over all the history (30 days)."},
  };
  for (const auto& c : cases) {
    const std::string raw(model::rawValue(c.window));
    SCOPED_TRACE(raw);
    // The promise turns the loader's callback into a plain wait. get() blocks without running an
    // event loop, so the reply has to come from another thread or before series() returns.
    std::promise<kit::ForecastLoader::Reply> reply;
    loader.series(
        raw, testing::kForecastNow,
        [&](kit::ForecastLoader::Reply r) { reply.set_value(std::move(r)); });
    kit::ForecastLoader::Reply series = reply.get_future().get();
    ASSERT_TRUE(series.has_value()) << series.error().message();
    // The null is an empty reduced-motion function, not asked since the card is not interactive. A
    // fixed locale and zone keep the machine's own settings out of the date texts.
    ForecastGraph graph(*series, false, c.window, (root / "home").string(),
                        kit::Tokens::dark, nullptr,
                        {QLocale("en_GB"), *kit::Calendar::named("UTC")});
    const ForecastCard& card = graph.card();
    EXPECT_TRUE(card.enough);
    EXPECT_EQ(card.caption, c.caption);
    // Outside the table because the window must not change it: the four cases differ in their
    // caption alone.
    EXPECT_EQ(card.headline, "Full in 90 days at this rate");
    EXPECT_EQ(card.badgeLine, std::nullopt);
    EXPECT_TRUE(card.jumps.empty());
    testing::SaveRender(graph.grab().toImage(),
                        "forecast-card-engine-" + raw + ".png");
  }
  // The engine object goes before the directory it was given.
  engine.reset();
  fs::remove_all(root);
}

}  // namespace
}  // namespace brevane::ui
