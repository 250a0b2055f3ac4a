/*
 * Turns the engine's JSON into a ForecastSeries. The text entry point parses, then the series
 * Decode reads all fields into wire structs and converts them only once every read has succeeded.
 * Samples are converted first because the newest one tells the clock what "now" means; the fits
 * follow, since the overall slope may fall back on them. The result is moved to the caller last,
 * so a failed decode leaves `out` as it was.
 */
#include "app/forecast/forecast_series.h"

#include <chrono>

#include "app/records/node_name.h"
#include "app/records/rfc3339.h"
#include "cli/json_parse.h"

namespace brevane::kit {
namespace {

// The package's Decode overloads stay found beside this file's own, here
// and in the files compiled after it in the same unity batch.
using kit::Decode;

// The document's nested objects, each with only the keys the graph reads.

struct WireSample {
  double t = 0, used = 0, free = 0, avail = 0;
};

// The keys are optional so that an absent or null slope stays distinct from a slope of 0, which is
// a real, level trend.
struct WireFit {
  std::optional<bool> valid;
  std::optional<double> slope;
  std::optional<std::string> fullAt;
  std::optional<std::string> reserveAt;
};

struct WireProjection {
  std::optional<double> slope;
};

struct WireCrossings {
  std::optional<std::string> fullAt;
  std::optional<std::string> reserveAt;
};

struct WireCulprit {
  std::optional<std::string> label;
  std::optional<NodeName> path;
};

struct WireAnnotation {
  std::string at;
  std::optional<std::string> from;
  double delta = 0;
  std::optional<WireCulprit> culprit;
};

// All four numbers are required: one sample lacking `avail` fails the whole document instead of
// plotting a false 0.
Status Decode(const Json& value, WireSample& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("t", out.t)
      .required("used", out.used)
      .required("free", out.free)
      .required("avail", out.avail)
      .status();
}

Status Decode(const Json& value, WireFit& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .strict("valid", out.valid)
      .strict("slope_bytes_per_hour", out.slope)
      .strict("full_at", out.fullAt)
      .strict("reserve_at", out.reserveAt)
      .status();
}

Status Decode(const Json& value, WireProjection& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value).strict("slope_bytes_per_hour", out.slope).status();
}

Status Decode(const Json& value, WireCrossings& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .strict("full_at", out.fullAt)
      .strict("reserve_at", out.reserveAt)
      .status();
}

Status Decode(const Json& value, WireCulprit& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .strict("label", out.label)
      .strict("path", out.path)
      .status();
}

Status Decode(const Json& value, WireAnnotation& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("at", out.at)
      .strict("from", out.from)
      .required("delta", out.delta)
      .strict("culprit", out.culprit)
      .status();
}

// A time text as Unix seconds. "now" is the newest sample's time; the
// engine writes whole seconds, so a text with a fraction is no time.
class SeriesClock {
 public:
  explicit SeriesClock(std::optional<double> now) : now_(now) {}

  // Absent text, unreadable text and "now" without samples all come back empty, so the caller
  // decides what a missing time means. "now" is matched before parsing because it is no RFC 3339
  // time.
  std::optional<double> operator()(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    if (*text == "now") return now_;
    if (text->find('.') != std::string::npos) return std::nullopt;
    Result<Time> t = ParseRFC3339(*text);
    if (!t) return std::nullopt;
    return std::chrono::duration<double>(t->time_since_epoch()).count();
  }

 private:
  std::optional<double> now_;
};

}  // namespace

Status Decode(const Json& value, ForecastSeries& out) {
  if (Status s = ExpectObject(value); !s) return s;
  ForecastSeries series;
  std::vector<WireSample> samples;
  std::map<std::string, WireFit> fits;
  std::optional<WireProjection> projection;
  std::optional<WireCrossings> crossings;
  std::vector<WireAnnotation> annotations;
  Status read = Fields(value)
                    .strictOr("state", series.state)
                    .required("window", series.window)
                    .required("capacity", series.capacity)
                    .strictOr("reserve", series.reserve)
                    .strictOr("samples", samples)
                    .strictOr("fits", fits)
                    .strictOr("primary_window", series.fit.window)
                    .strict("projection", projection)
                    .strictOr("confidence", series.fit.confidence)
                    .strict("crossings", crossings)
                    .strictOr("annotations", annotations)
                    .status();
  if (!read) return read;

  series.samples.reserve(samples.size());
  for (const WireSample& s : samples) {
    series.samples.push_back({s.t, s.used, s.free, s.avail});
  }
  // The last sample counts as the newest, which relies on the document listing samples oldest
  // first.
  SeriesClock timeOf(series.samples.empty()
                         ? std::nullopt
                         : std::optional<double>(series.samples.back().t));

  for (const auto& [name, fit] : fits) {
    // An absent `valid` is skipped just like false, since an empty optional does not equal true.
    if (fit.valid != true || !fit.slope) continue;
    // Available space changing by -3600 an hour is used space growing by 3600, hence the sign.
    series.fit.slopes[name] = -*fit.slope;
    series.fit.crossings[name] = {timeOf(fit.fullAt), timeOf(fit.reserveAt)};
  }
  // The projection's slope wins, then the primary window's fit. The stored fit is already turned
  // round and must not be negated again. With neither, the rate stays 0.
  if (projection && projection->slope) {
    series.fit.slopePerHour = -*projection->slope;
  } else if (auto it = series.fit.slopes.find(series.fit.window);
             it != series.fit.slopes.end()) {
    series.fit.slopePerHour = it->second;
  }
  // An object whose times are both null still gives present crossings with empty times; an absent
  // or null object leaves the field unset.
  if (crossings) {
    series.crossings = ForecastSeries::Crossings{timeOf(crossings->fullAt),
                                                 timeOf(crossings->reserveAt)};
  }
  for (const WireAnnotation& a : annotations) {
    const std::optional<double> at = timeOf(a.at);
    // The end time places the jump, so an entry without one is dropped; an unreadable `from`
    // merely leaves that field empty.
    if (!at) continue;
    std::optional<std::string> culprit;
    if (a.culprit) {
      // The label stands in when there is no path, and may itself be absent.
      culprit = a.culprit->path ? std::optional(a.culprit->path->display())
                                : a.culprit->label;
    }
    series.annotations.push_back({*at, a.delta, timeOf(a.from), culprit});
  }
  out = std::move(series);
  return {};
}

// Syntax errors and field errors are wrapped with the same context, so either way the message
// names the document.
Result<ForecastSeries> DecodeForecastSeries(std::string_view text) {
  const Result<Json> read = cli::ParseJSON(text);
  if (!read) return Fail(read.error().Wrap("forecast series"));
  const Json& doc = *read;
  ForecastSeries series;
  if (Status s = Decode(doc, series); !s) {
    return Fail(s.error().Wrap("forecast series"));
  }
  return series;
}

}  // namespace brevane::kit
