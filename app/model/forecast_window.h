// The window of the forecast graph: the last 6 hours, 24 hours, 7 days, or
// every sample.
#pragma once

#include <optional>
#include <string_view>

#include "kit/forecast_series.h"

namespace brevane::model {

enum class ForecastWindow { h6, h24, d7, all };

std::string_view rawValue(ForecastWindow w);
std::optional<ForecastWindow> forecastWindowFromRaw(std::string_view raw);
// The series cut to the window (the samples from the last sample's time
// less the window on) and stamped with the window's text; `all` gives the
// series unchanged.
kit::ForecastSeries slice(ForecastWindow w, const kit::ForecastSeries& series);

}  // namespace brevane::model
