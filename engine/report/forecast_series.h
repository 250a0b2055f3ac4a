// The data behind the app's forecast graph (brevane.forecast_series/1):
// the sample history of a window reduced to a point budget (spikes kept),
// the trend line of every window with its crossings of full and the
// reserve, the primary projection the badge follows, and the window's
// jumps annotated with the folder that caused each. It reads the sample
// history and the growth summaries and never scans.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "cli/time.h"
#include "errors/error.h"
#include "forecast/windows.h"

namespace brevane::report {

inline constexpr int kMaxSeriesPoints = 500;

struct seriesParams {
  std::string window;  // "6h", "24h", "7d" or "all"
  int points = kMaxSeriesPoints;
};

// An empty window is "24h" and points 0 is 500; any other window, or points
// outside 2 to 500, is refused with the message the command and the serve
// op print.
Result<seriesParams> seriesArgs(std::string_view window, std::int64_t points);

// The document at now: the store's whole sample history and its growth
// summaries. Argument errors as seriesArgs; the store directory's and the
// history's errors unchanged.
Result<nlohmann::json> forecastSeries(std::string_view window,
                                      std::int64_t points, cli::Time now);

// The jumps of the history ending at or after cutoff (Unix seconds): the
// 20 largest in time order, each as jumpJSON with "culprit" null or the
// folder that the growth summaries around it name.
nlohmann::json annotations(const std::string& store,
                           std::span<const forecast::Jump> jumps,
                           std::int64_t cutoff, cli::Time now);

}  // namespace brevane::report
