/*
 * Maps the windows to their short texts and back through one table, and cuts a series to a window
 * measured back from its last sample, not from the current time.
 */
#include "model/forecast_window.h"

#include <array>
#include <utility>

namespace brevane::model {

namespace {
constexpr std::array<std::pair<ForecastWindow, std::string_view>, 4> kRaw{{
    {ForecastWindow::h6, "6h"},
    {ForecastWindow::h24, "24h"},
    {ForecastWindow::d7, "7d"},
    {ForecastWindow::all, "all"},
}};
}  // namespace

std::string_view rawValue(ForecastWindow w) {
  for (const auto& [window, raw] : kRaw) {
    if (window == w) return raw;
  }
  // Reached only by a value outside the table, such as a cast integer.
  return "24h";
}

std::optional<ForecastWindow> forecastWindowFromRaw(std::string_view raw) {
  for (const auto& [window, text] : kRaw) {
    if (text == raw) return window;
  }
  return std::nullopt;
}

}  // namespace brevane::model

namespace brevane::model {

kit::ForecastSeries slice(ForecastWindow w, const kit::ForecastSeries& series) {
  if (w == ForecastWindow::all) return series;
  const double span = w == ForecastWindow::h6    ? 6 * 3600.0
                      : w == ForecastWindow::h24 ? 24 * 3600.0
                                                 : 7 * 86400.0;
  kit::ForecastSeries out = series;
  out.window = std::string(rawValue(w));
  if (!series.samples.empty()) {
    const double from = series.samples.back().t - span;
    // A sample exactly on the edge stays: for h6 with a last sample at 100000, from is 78400, so
    // 78400 is kept and 78399 goes.
    std::erase_if(out.samples, [from](const kit::ForecastSeries::Sample& s) {
      return s.t < from;
    });
  }
  return out;
}

}  // namespace brevane::model
