// Shared by the forecast view tests: hand-made forecast series documents
// in the engine's form (brevane.forecast_series/1), read back through the
// app's own decoder, so every case passes the same road as a fixture file.
#pragma once

#include <fmt/chrono.h>

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/forecast/forecast_series.h"
#include "app/records/decode.h"
#include "app/ui/forecast/forecast_dates.h"

namespace brevane::ui::testing {

// 2026-12-10T12:00:00Z, the fixture store's now.
inline constexpr double kForecastNow = 1796904000;
inline constexpr double kGiB = 1073741824.0;

struct SeriesSpec {
  struct Jump {
    double t = 0;
    double delta = 0;
    std::optional<std::string> culprit;
    std::optional<double> from;  // when it began; the engine notes it
  };
  std::string state = "filling";
  std::string window = "24h";
  double capacity = 1e12;
  double reserve = 2e10;
  std::vector<std::pair<double, double>> samples;  // (t, used)
  // Growth of used space per hour, by window (the document writes the
  // available space's slope: the opposite sign).
  std::map<std::string, double> slopes;
  std::string primary = "24h";
  std::string confidence = "steady";
  std::vector<Jump> jumps;

  // Samples every step seconds over span seconds up to end, used growing
  // by rate per hour from start.
  SeriesSpec& history(double end, double span, double step, double start,
                      double rate) {
    for (double t = end - span; t <= end; t += step) {
      samples.emplace_back(t, start + (t - (end - span)) / 3600 * rate);
    }
    return *this;
  }

  // A jump the engine noted: the samples from t on move by delta.
  SeriesSpec& step(double t, double delta,
                   std::optional<std::string> culprit = std::nullopt) {
    for (auto& [at, used] : samples) {
      if (at >= t) used += delta;
    }
    jumps.push_back({t, delta, std::move(culprit), t - 1});
    return *this;
  }
};

// Dates as the tests read them: a fixed locale in UTC.
inline ForecastDates TestDates(const char* locale = "en_GB") {
  return {QLocale(locale), *kit::Calendar::named("UTC")};
}

inline std::string SeriesTime(double t) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}",
                     fmt::gmtime(static_cast<std::time_t>(t)));
}

inline std::string SeriesJson(const SeriesSpec& spec) {
  kit::Json samples = kit::Json::array();
  for (const auto& [t, used] : spec.samples) {
    samples.push_back({{"t", t},
                       {"used", used},
                       {"free", spec.capacity - used},
                       {"avail", spec.capacity - used}});
  }
  kit::Json fits = kit::Json::object();
  for (const auto& [window, slope] : spec.slopes) {
    fits[window] = {{"valid", true}, {"slope_bytes_per_hour", -slope}};
  }
  kit::Json annotations = kit::Json::array();
  for (const SeriesSpec::Jump& j : spec.jumps) {
    kit::Json a = {{"at", SeriesTime(j.t)}, {"delta", j.delta}};
    if (j.culprit) a["culprit"] = {{"label", *j.culprit}};
    if (j.from) a["from"] = SeriesTime(*j.from);
    annotations.push_back(a);
  }
  kit::Json doc = {{"state", spec.state},
                   {"window", spec.window},
                   {"capacity", spec.capacity},
                   {"reserve", spec.reserve},
                   {"samples", samples},
                   {"fits", fits},
                   {"primary_window", spec.primary},
                   {"confidence", spec.confidence},
                   {"annotations", annotations}};
  return doc.dump();
}

inline kit::ForecastSeries SeriesOf(const SeriesSpec& spec) {
  return kit::DecodeForecastSeries(SeriesJson(spec)).value();
}

}  // namespace brevane::ui::testing
