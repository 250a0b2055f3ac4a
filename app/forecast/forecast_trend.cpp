/*
 * Chooses the trend to draw for a window and the one behind the badge. A window without a fit
 * borrows the first available one from a fixed order, and the primary trend is the last resort.
 */
#include <array>
#include <utility>

#include "app/forecast/forecast_chart.h"

namespace brevane::kit::ForecastChart {
namespace {

using namespace std::string_view_literals;

constexpr std::array k6h{"24h"sv, "7d"sv, "1h"sv};
constexpr std::array k24h{"7d"sv, "6h"sv, "1h"sv};
constexpr std::array k7d{"24h"sv, "6h"sv, "1h"sv};
constexpr std::array kAll{"7d"sv, "24h"sv, "6h"sv, "1h"sv};

}  // namespace

// The spans point at constants with static lifetime, so callers may keep them. 1h and unknown
// names have no fallbacks.
std::span<const std::string_view> nearest(std::string_view window) {
  if (window == "6h") return k6h;
  if (window == "24h") return k24h;
  if (window == "7d") return k7d;
  if (window == "all") return kAll;
  return {};
}

Trend trend(const ForecastSeries& series, std::string_view window) {
  const ForecastSeries::Fit& fit = series.fit;
  const auto fitted = [&](std::string_view candidate) -> std::optional<Trend> {
    const auto slope = fit.slopes.find(std::string(candidate));
    if (slope == fit.slopes.end()) return std::nullopt;
    Trend t{std::string(candidate), candidate == window, slope->second,
            std::nullopt};
    // The document's own crossings belong to the primary window; another window without an entry
    // gets none.
    if (auto c = fit.crossings.find(t.window); c != fit.crossings.end()) {
      t.crossings = c->second;
    } else if (t.window == fit.window) {
      t.crossings = series.crossings;
    }
    return t;
  };
  // Asked for 6h with only 24h and 7d fitted, this picks 24h and marks it as not its own.
  if (auto own = fitted(window)) return std::move(*own);
  for (std::string_view candidate : nearest(window)) {
    if (auto t = fitted(candidate)) return std::move(*t);
  }
  return {fit.window, fit.window == window, fit.slopePerHour, series.crossings};
}

Trend badge(const ForecastSeries& series,
            std::optional<std::string_view> shown) {
  return {series.fit.window, shown && *shown == series.fit.window,
          series.fit.slopePerHour, series.crossings};
}

}  // namespace brevane::kit::ForecastChart
