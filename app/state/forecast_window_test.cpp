/*
 * Checks how slice cuts a series and how the two parsers read text, each with a table. Series
 * builds input with a sample and an annotation at every given time, and Times and AnnotationTimes
 * read the times back, so a row can state the expected result as one list.
 */
#include "app/state/forecast_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevane::model {
namespace {

kit::ForecastSeries Series(std::string window, std::vector<double> times) {
  kit::ForecastSeries s;
  s.state = "filling";
  s.window = std::move(window);
  s.capacity = 1e12;
  s.reserve = 1e10;
  for (double t : times) {
    // The other sample values follow from t as well, but slice looks at the time alone.
    s.samples.push_back({t, t, 1e12 - t, 1e12 - t});
    s.annotations.push_back({t, 1, std::nullopt, std::nullopt});
  }
  return s;
}

std::vector<double> Times(const kit::ForecastSeries& s) {
  std::vector<double> out;
  for (const auto& sample : s.samples) out.push_back(sample.t);
  return out;
}

std::vector<double> AnnotationTimes(const kit::ForecastSeries& s) {
  std::vector<double> out;
  for (const auto& a : s.annotations) out.push_back(a.t);
  return out;
}

TEST(ForecastWindowTest, SliceCutsBackFromTheNewestSample) {
  const std::vector<double> times{0, 10000, 20000, 30000};
  struct Case {
    const char* name;
    ForecastWindow window;
    kit::ForecastSeries series;
    std::vector<double> kept;
    std::string stamped;
  };
  // In the 24h row the cut is 186,400 - 86,400 = 100,000, so the sample at 100,000 stays and the
  // one at 0 goes. Rows that come back unchanged keep their old window text, as with 7d for all.
  const std::vector<Case> cases{
      // cut = 30,000 − 21,600 = 8,400
      {"6h cut",
       ForecastWindow::h6,
       Series("all", times),
       {10000, 20000, 30000},
       "6h"},
      {"a sample exactly at the cut stays",
       ForecastWindow::h6,
       Series("all", {8400, 30000}),
       {8400, 30000},
       "6h"},
      {"all is unchanged", ForecastWindow::all, Series("7d", times), times,
       "7d"},
      {"same window is unchanged", ForecastWindow::h6, Series("6h", times),
       times, "6h"},
      {"no samples: window text kept",
       ForecastWindow::h6,
       Series("24h", {}),
       {},
       "24h"},
      {"24h keeps what lies within a day",
       ForecastWindow::h24,
       Series("all", {0, 100000, 186400}),
       {100000, 186400},
       "24h"},
  };
  for (const Case& c : cases) {
    const kit::ForecastSeries out = slice(c.window, c.series);
    EXPECT_EQ(Times(out), c.kept) << c.name;
    // The same list is expected here, since annotations are cut at the samples' limit and not at
    // one of their own.
    EXPECT_EQ(AnnotationTimes(out), c.kept) << c.name;
    EXPECT_EQ(out.window, c.stamped) << c.name;
    EXPECT_EQ(out.capacity, c.series.capacity) << c.name;
    EXPECT_EQ(out.state, c.series.state) << c.name;
  }
}

TEST(ForecastWindowTest, FlagTakesRawValuesAndCaseNamesExactly) {
  struct Case {
    std::string text;
    std::optional<ForecastWindow> flag;
    // What forecastWindowFromRaw gives; it differs from flag in the h24 and d7 rows, where the
    // text is a case name.
    std::optional<ForecastWindow> raw;
  };
  const std::vector<Case> cases{
      {"6h", ForecastWindow::h6, ForecastWindow::h6},
      {"24h", ForecastWindow::h24, ForecastWindow::h24},
      {"h24", ForecastWindow::h24, std::nullopt},
      {"7d", ForecastWindow::d7, ForecastWindow::d7},
      {"d7", ForecastWindow::d7, std::nullopt},
      {"all", ForecastWindow::all, ForecastWindow::all},
      {"24H", std::nullopt, std::nullopt},
      {"H24", std::nullopt, std::nullopt},
      {"All", std::nullopt, std::nullopt},
      {"1d", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(forecastWindowFromFlag(c.text), c.flag) << c.text;
    EXPECT_EQ(forecastWindowFromRaw(c.text), c.raw) << c.text;
  }
  // Each window must survive the trip to text and back, so two windows cannot share a raw value.
  for (ForecastWindow w : kForecastWindows) {
    EXPECT_EQ(forecastWindowFromRaw(rawValue(w)), w);
  }
}

}  // namespace
}  // namespace brevane::model
