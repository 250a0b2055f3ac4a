/*
 * Maps each forecast window to its texts and length through one table, and cuts a series to a
 * window. rawValue, both parsers and slice read kWindowNames, so a new window needs a row there.
 */
#include "app/state/forecast_window.h"

#include <utility>

namespace brevane::model {

namespace {

struct WindowNames {
  ForecastWindow window;
  std::string_view raw;
  std::string_view caseName;
  double span;  // seconds; `all` keeps everything
};

constexpr std::array<WindowNames, 4> kWindowNames{{
    {ForecastWindow::h6, "6h", "h6", 6 * 3600.0},
    {ForecastWindow::h24, "24h", "h24", 24 * 3600.0},
    {ForecastWindow::d7, "7d", "d7", 7 * 86400.0},
    {ForecastWindow::all, "all", "all", 0},
}};

const WindowNames& NamesOf(ForecastWindow w) {
  for (const WindowNames& names : kWindowNames) {
    if (names.window == w) return names;
  }
  // Reached only for a value outside the table, which is then treated as 24 hours.
  return kWindowNames[1];
}

}  // namespace

std::string_view rawValue(ForecastWindow w) { return NamesOf(w).raw; }

std::optional<ForecastWindow> forecastWindowFromRaw(std::string_view raw) {
  for (const WindowNames& names : kWindowNames) {
    if (names.raw == raw) return names.window;
  }
  return std::nullopt;
}

std::optional<ForecastWindow> forecastWindowFromFlag(std::string_view flag) {
  if (auto window = forecastWindowFromRaw(flag)) return window;
  for (const WindowNames& names : kWindowNames) {
    if (names.caseName == flag) return names.window;
  }
  return std::nullopt;
}

kit::ForecastSeries slice(ForecastWindow w, const kit::ForecastSeries& series) {
  const WindowNames& names = NamesOf(w);
  if (series.window == names.raw || w == ForecastWindow::all ||
      series.samples.empty()) {
    return series;
  }
  // Takes the last sample as the newest, so samples must be in ascending time. A last time of
  // 30,000 with 6h gives 30,000 - 21,600 = 8,400.
  const double cut = series.samples.back().t - names.span;
  kit::ForecastSeries out = series;
  out.window = std::string(names.raw);
  // Written as a negated test so that a time that is not a number is dropped too.
  std::erase_if(out.samples, [cut](const kit::ForecastSeries::Sample& s) {
    return !(s.t >= cut);
  });
  std::erase_if(out.annotations,
                [cut](const kit::ForecastSeries::Annotation& a) {
                  return !(a.t >= cut);
                });
  return out;
}

}  // namespace brevane::model
