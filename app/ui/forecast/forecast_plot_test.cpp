/*
 * Checks the plot geometry with plain numbers, so no widget or application is needed: tables of
 * cases for the axis values and label anchors, then the pixel mapping in both directions.
 */
#include "app/ui/forecast/forecast_plot.h"

#include <gtest/gtest.h>

#include <limits>

namespace brevane::ui {
namespace {

using Range = kit::ForecastChart::Range;

TEST(ForecastPlotTest, AutomaticValuesStepByOneTwoOrFive) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Range range;
    std::vector<double> values;
  };
  // In the second case a span of 6.8e11 gives a rough step of 1.36e11, rounded up to 2e11, and the
  // first multiple above 3.6e11 is 4e11.
  const std::vector<Case> cases{
      {{0, 1e12}, {0, 2e11, 4e11, 6e11, 8e11, 1e12}},
      {{3.6e11, 1.04e12}, {4e11, 6e11, 8e11, 1e12}},
      {{0, 7}, {0, 2, 4, 6}},
      {{1.5e11, 2.4e11}, {1.6e11, 1.8e11, 2e11, 2.2e11, 2.4e11}},
      {{0, 0}, {}},
      {{5, 1}, {}},
      {{0, inf}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AutomaticValues(c.range), c.values)
        << c.range.lower << " … " << c.range.upper;
  }
}

TEST(ForecastPlotTest, TimeLabelsHangFromTheirLines) {
  struct Case {
    std::size_t i, n;
    bool now;
    double x;
    TickAnchor anchor;
  };
  // The first two rows pin the limit: 0.08 itself already counts as far enough from the edge to be
  // centred.
  const std::vector<Case> cases{
      {0, 4, false, 0.079, TickAnchor::leading},
      {0, 4, false, 0.08, TickAnchor::centre},
      {1, 4, false, 0.2, TickAnchor::centre},
      {2, 4, true, 0.55, TickAnchor::trailing},
      {3, 4, false, 1, TickAnchor::trailing},
      {0, 1, false, 0.01, TickAnchor::trailing},  // the last wins
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnchorOf(c.i, c.n, c.now, c.x), c.anchor) << c.i << " " << c.x;
  }
}

TEST(ForecastPlotTest, MappingBothWaysAndAFlatRange) {
  // Bytes grow upwards while y grows downwards, so 0 sits at the bottom, 6 + 250 = 256, and 1000
  // at the top.
  const ForecastPlot plot{QRectF(40, 6, 600, 250), {0, 1000}};
  EXPECT_DOUBLE_EQ(plot.px(0.5), 340);
  EXPECT_DOUBLE_EQ(plot.py(0), 256);
  EXPECT_DOUBLE_EQ(plot.py(1000), 6);
  EXPECT_EQ(plot.xAt(340), 0.5);
  EXPECT_EQ(plot.xAt(39), std::nullopt);
  EXPECT_EQ(plot.xAt(641), std::nullopt);
  const ForecastPlot flat{QRectF(40, 6, 600, 250), {7, 7}};
  EXPECT_DOUBLE_EQ(flat.py(7), 131);
  EXPECT_DOUBLE_EQ(flat.py(1e12), 131);
}

}  // namespace
}  // namespace brevane::ui
