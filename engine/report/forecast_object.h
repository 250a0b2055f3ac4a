// The one forecast object that every consumer shows: `forecast --json`
// prints it as its own document, status and brief embed it under
// "forecast", and the serve status reply carries it. Loading is shared
// too: the whole sample history of the store, estimated at the command's
// clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/time.h"
#include "errors/error.h"
#include "forecast/estimate.h"

namespace brevane::report {

// Nanoseconds since the epoch wide enough for any time the forecast can
// name: a 64-bit count ends in the year 2262, and a crossing may lie far
// beyond.
__extension__ typedef __int128 wideNanos;

struct forecastEstimate {
  forecast::Result Result;
  // Stored samples at or before now, duplicates counted.
  std::int64_t Samples = 0;
  // Newest minus oldest time of those samples; 0 with none.
  forecast::Duration Span{0};
  // The free space and capacity measured now, which the text shows while
  // there is no sample yet.
  std::optional<std::uint64_t> NowAvail;
  std::optional<std::uint64_t> NowCapacity;
};

// The estimate of samples at now (Unix seconds).
forecastEstimate forecastFrom(std::span<const forecast::Sample> samples,
                              std::int64_t now);

// The store's samples estimated at now (the command's clock when not
// given). The store directory's error or the history's read error is
// returned unchanged. Callers that also build the object pass the same now
// to both.
Result<forecastEstimate> loadForecast(cli::Time now);
Result<forecastEstimate> loadForecast();

// The forecast object at now. Embedding callers put it under "forecast";
// when loadForecast fails they write "forecast" null and "forecast_error".
nlohmann::json forecastContract(cli::Time now, const forecastEstimate& e);

// The n jumps of largest magnitude (equal magnitudes keep time order),
// returned in time order.
std::vector<forecast::Jump> largestJumps(std::span<const forecast::Jump> jumps,
                                         std::size_t n);

nlohmann::json jumpJSON(const forecast::Jump& jump, cli::Time now);

// A slope of available space as a daily text: "−6.0 GiB/day (available
// space)" for -268,435,456 bytes an hour, "+0 B/day (available space)"
// for none.
std::string slopePerDayH(double bytes_per_hour);

// A window fit's keys: samples, points, span_s, slope_bytes_per_hour,
// slope_per_day_h and valid.
nlohmann::json windowJSON(const forecast::Window& w);

// obj[key] = the whole-second UTC RFC 3339 text of at_ns and
// obj[key + "_age_s"] = the whole seconds from it to now, truncated toward
// zero. Unlike cli::withTime the time may lie far beyond what a Time holds
// (a crossing centuries or aeons ahead): the year then simply has more
// digits.
void withWideTime(nlohmann::json& obj, const std::string& key, wideNanos at_ns,
                  cli::Time now);

// The UTC RFC 3339 text of any second since the epoch.
std::string unixRFC3339(std::int64_t seconds);

// The forecast command's text.
std::string forecastText(const forecastEstimate& e);

}  // namespace brevane::report
