// What the forecast card shows, worked out from the series before anything
// is drawn: the window's cut of the series, its trend and projection, the
// header's texts, the legend's rows, the jumps the legend lists and the
// chart marks, and the chart's axes. A value: the card and its chart
// paint from it and tests read it.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "app/forecast/forecast_axis.h"
#include "app/forecast/forecast_chart.h"
#include "app/forecast/forecast_series.h"
#include "app/state/forecast_window.h"
#include "app/ui/forecast/forecast_dates.h"

namespace brevane::ui {

struct ForecastTick {
  double x = 0;
  QString label;
  friend bool operator==(const ForecastTick&, const ForecastTick&) = default;
};

struct ForecastLegendRow {
  QString text;
  QString tooltip;  // the culprit path; empty when there is none
};

struct ForecastCard {
  // series as loaded; home shortens the culprit paths.
  static ForecastCard build(const kit::ForecastSeries& series,
                            model::ForecastWindow window, bool showFree,
                            const std::string& home,
                            const ForecastDates& dates);

  model::ForecastWindow window = model::ForecastWindow::h24;
  bool showFree = false;
  ForecastDates dates;
  // The series of the window (S) and the loaded one's limits.
  kit::ForecastSeries cut;
  double capacity = 0;
  double reserve = 0;
  kit::ForecastChart::Trend trend;
  kit::ForecastChart::Projection projection;
  double now = 0;
  bool enough = false;

  std::string headline;
  std::string caption;                   // empty without enough history
  std::optional<std::string> badgeLine;  // when the badge follows another
  std::vector<kit::ForecastChart::Jump> jumps;
  // Legend: the practically-full row, one row per jump, the band's key.
  std::optional<std::string> practicallyFull;
  std::vector<ForecastLegendRow> jumpRows;
  bool band = false;
  std::string fanLegend;

  // The chart.
  kit::ForecastAxis axis{0, 0, 0, true};
  std::vector<std::string> others;  // other windows with a slope
  kit::ForecastChart::Range domain;
  std::vector<ForecastTick> ticks;
  std::string accessibleName;
};

// "6 h", "24 h", "7 d", "all": the picker's texts.
std::string SpacedWindow(std::string_view raw);
// The caption's sentence on the trend behind the line.
std::string TrendLine(const kit::ForecastSeries& cut,
                      model::ForecastWindow window);
// The jumps the legend lists and the chart numbers: the three largest of
// the window (none before its first sample), in time order.
std::vector<kit::ForecastChart::Jump> ChooseJumps(
    const kit::ForecastSeries& cut);
// The windows other than the trend's own that have a fitted slope.
std::vector<std::string> OtherWindows(const kit::ForecastSeries& cut,
                                      model::ForecastWindow window);
// The time axis's ticks and their labels.
std::vector<ForecastTick> AxisTicks(
    const kit::ForecastSeries& cut,
    const kit::ForecastChart::Projection& projection,
    const kit::ForecastAxis& axis, double now, const ForecastDates& dates);
// The readout's three lines: the sample's time, used and free, the rate
// since the sample before.
std::vector<QString> ReadoutLines(const kit::ForecastChart::Readout& r,
                                  const ForecastDates& dates);
// The used space plotted: flipped to free space when showFree.
inline double PlottedSpace(double used, double capacity, bool showFree) {
  return showFree ? capacity - used : used;
}

}  // namespace brevane::ui
