// The forecast graph's data, decoded from the engine's forecast-series
// document (brevane.forecast_series/1): the free-space history of a window,
// the trend of every fitted window with where it reaches full and the
// reserve, the badge's crossings and the big jumps of the history.
//
// The record keeps only what the graph uses. Every time text becomes Unix
// seconds, and every slope is turned round: the engine fits available
// space (negative = filling), the app speaks of the growth of used space
// in bytes per hour (positive = filling).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/decode.h"
#include "errors/error.h"

namespace brevane::kit {

struct ForecastSeries {
  struct Sample {
    double t = 0;      // Unix seconds
    double used = 0;   // bytes in use: total minus available
    double free = 0;   // free as the file system reports it
    double avail = 0;  // available bytes
    friend bool operator==(const Sample&, const Sample&) = default;
  };

  // Where a trend reaches full and the reserve, in Unix seconds.
  struct Crossings {
    std::optional<double> fullAt;
    std::optional<double> reserveAt;
    friend bool operator==(const Crossings&, const Crossings&) = default;
  };

  struct Fit {
    // The window the badge and the crossings follow; empty when none.
    std::string window;
    // Used-space growth per hour along that window's trend.
    double slopePerHour = 0;
    // Used-space growth per hour of every valid fitted window.
    std::map<std::string, double> slopes;
    // "steady", "bursty", "low" or empty.
    std::string confidence;
    std::map<std::string, Crossings> crossings;
    friend bool operator==(const Fit&, const Fit&) = default;
  };

  struct Annotation {
    double t = 0;      // when the jump ended
    double delta = 0;  // change of used space; positive = space used
    std::optional<double> from;
    // The folder that caused it, as display text.
    std::optional<std::string> culpritPath;
    friend bool operator==(const Annotation&, const Annotation&) = default;
  };

  std::string state = "collecting";  // "filling", "not_filling", ...
  std::string window;                // "6h", "24h", "7d" or "all"
  double capacity = 0;
  double reserve = 0;
  std::vector<Sample> samples;  // oldest first
  Fit fit;
  std::optional<Crossings> crossings;
  std::vector<Annotation> annotations;  // time order

  friend bool operator==(const ForecastSeries&,
                         const ForecastSeries&) = default;
};

// The document as a JSON object. Unknown keys are ignored; a missing
// `window` or `capacity`, or a value of the wrong type anywhere, fails the
// whole decode. A time that cannot be read is absent (and drops the
// annotation it ends).
Status Decode(const Json& value, ForecastSeries& out);
// The same from a reply line or a fixture file's text.
Result<ForecastSeries> DecodeForecastSeries(std::string_view text);

}  // namespace brevane::kit
