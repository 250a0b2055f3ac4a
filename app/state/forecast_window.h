// The window of the forecast graph: the last 6 hours, 24 hours, 7 days, or
// every sample. The model loads the series by it, the card cuts what it
// shows with it, and renders read it from a command-line value.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "app/forecast/forecast_series.h"

namespace brevane::model {

enum class ForecastWindow { h6, h24, d7, all };

// Every window in the order the picker offers them.
inline constexpr std::array<ForecastWindow, 4> kForecastWindows{
    ForecastWindow::h6, ForecastWindow::h24, ForecastWindow::d7,
    ForecastWindow::all};

// "6h", "24h", "7d", "all".
std::string_view rawValue(ForecastWindow w);
// Exactly a raw value; any other text (other letter case too) gives none.
std::optional<ForecastWindow> forecastWindowFromRaw(std::string_view raw);
// A command-line value: a raw value, else a case name ("h6", "h24",
// "d7"); exact and case-sensitive.
std::optional<ForecastWindow> forecastWindowFromFlag(std::string_view flag);

// The series cut to the window: the samples and annotations from the
// newest sample's time less the window on, stamped with the window's text.
// A series already of this window, `all`, and a series without samples
// come back unchanged (their window text too). The cut counts back from
// the newest sample, not from now, so an old series still shows its last
// hours.
kit::ForecastSeries slice(ForecastWindow w, const kit::ForecastSeries& series);

}  // namespace brevane::model
