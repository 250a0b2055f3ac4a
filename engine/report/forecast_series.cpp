/*
 * Builds the document behind the forecast chart: the samples of a chosen window, thinned to a
 * number of points, with the fits, the crossing times and the jumps and their culprits.
 * forecastSeries checks the arguments, reads the whole history once and estimates it at a single
 * now, so the parts agree with each other. The headline figures are copied from forecastContract
 * rather than computed again. The window limits only the samples shown and the jumps listed; the
 * estimate and the fits still use the whole history.
 */
#include "report/forecast_series.h"

#include <fmt/format.h>

#include <chrono>

#include "agent/config.h"
#include "cli/json.h"
#include "cli/quote.h"
#include "forecast/samples.h"
#include "forecast/series.h"
#include "report/forecast_culprit.h"
#include "report/forecast_object.h"
#include "report/texts.h"

namespace brevane::report {

namespace {

using forecast::Sample;
using nlohmann::json;

constexpr char kCollectingHint[] =
    "Collecting data: the forecast appears after about 30 minutes of "
    "history.";

std::int64_t cutoffOf(std::string_view window, std::int64_t n) {
  if (window == "6h") return n - 21'600;
  if (window == "24h") return n - 86'400;
  if (window == "7d") return n - 604'800;
  // For "all" the cutoff is the epoch itself. Other names must have been refused by seriesArgs
  // before, as they would end here too.
  return 0;
}

json sampleJSON(const Sample& s) {
  json o = json::object();
  o["t"] = s.T;
  // Used space is what isn't available, so it includes space that is free but not available. The
  // min keeps the unsigned subtraction from wrapping when Avail exceeds Total, and gives 0 then.
  const std::uint64_t used = s.Total - std::min(s.Total, s.Avail);
  o["used"] = used;
  o["used_h"] = Human(used);
  o["free"] = s.Free;
  o["free_h"] = Human(s.Free);
  o["avail"] = s.Avail;
  o["avail_h"] = Human(s.Avail);
  return o;
}

json fitJSON(const forecast::Window& w) {
  json o = json::object();
  o["valid"] = w.OK;
  o["samples"] = w.N;
  o["span_s"] = std::chrono::duration<double>(w.Span).count();
  o["slope_bytes_per_hour"] = w.SlopeBytesPerHour;
  o["slope_per_day_h"] = slopePerDayH(w.SlopeBytesPerHour);
  // The crossing keys start as null so that each fit has them; forecastSeries fills them in where
  // a crossing is known.
  for (const char* key :
       {"full_at", "full_at_age_s", "reserve_at", "reserve_at_age_s"}) {
    o[key] = nullptr;
  }
  return o;
}

// Widened before multiplying, as a far crossing in nanoseconds would overflow 64 bits.
wideNanos secondsNs(std::int64_t s) {
  return static_cast<wideNanos>(s) * 1'000'000'000;
}

}  // namespace

Result<seriesParams> seriesArgs(std::string_view window, std::int64_t points) {
  seriesParams p;
  p.window = window.empty() ? "24h" : std::string(window);
  if (p.window != "6h" && p.window != "24h" && p.window != "7d" &&
      p.window != "all") {
    return Fail(fmt::format(
        "forecast_series: window must be 6h, 24h, 7d or all, not {}",
        cli::Quote(window)));
  }
  // Zero stands for not given and takes the maximum; 1 and negative numbers are refused below.
  if (points == 0) points = kMaxSeriesPoints;
  if (points < 2 || points > kMaxSeriesPoints) {
    return Fail(fmt::format("forecast_series: points must be 2 to {}, not {}",
                            kMaxSeriesPoints, points));
  }
  // The range check above makes this narrowing lossless.
  p.points = static_cast<int>(points);
  return p;
}

json annotations(const std::string& store,
                 std::span<const forecast::Jump> jumps, std::int64_t cutoff,
                 cli::Time now) {
  std::vector<forecast::Jump> kept;
  for (const forecast::Jump& j : jumps) {
    if (j.T >= cutoff) kept.push_back(j);
  }
  json list = json::array();
  // The list is cut to 20 before any culprit is sought, as each search goes through the summaries
  // of the roots.
  kept = largestJumps(kept, 20);
  // Returning here avoids reading the store's index when there is nothing to explain.
  if (kept.empty()) return list;
  const std::vector<std::string> roots = growthRootPaths(store);
  for (const forecast::Jump& j : kept) {
    json a = jumpJSON(j, now);
    // The key stays null when no culprit is found, so readers can rely on its presence.
    a["culprit"] = nullptr;
    if (auto c = jumpCulprit(store, roots, j, now))
      a["culprit"] = std::move(*c);
    list.push_back(std::move(a));
  }
  return list;
}

Result<json> forecastSeries(std::string_view window, std::int64_t points,
                            cli::Time now) {
  auto args = seriesArgs(window, points);
  if (!args) return std::unexpected(args.error());
  auto store = agent::Dir();
  if (!store) return std::unexpected(store.error());
  auto samples = forecast::ReadSamples(*store, 0);
  if (!samples) return std::unexpected(samples.error());

  // Floored to whole seconds in the same way as loadForecast, so both estimate at the same second.
  const std::int64_t n =
      std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  const forecastEstimate e = forecastFrom(*samples, n);
  const forecast::Result& r = e.Result;
  const json contract = forecastContract(now, e);

  json doc = json::object();
  doc["schema"] = "brevane.forecast_series/1";
  cli::withTime(doc, "generated_at", now, now);
  doc["window"] = args->window;
  doc["points_requested"] = args->points;
  // Without a primary window there is no trend to show, even if samples exist. The crossings and
  // the projection then stay null, also for a disk that is already full.
  const bool collecting = e.Samples == 0 || r.Primary.empty();
  doc["state"] = collecting  ? "collecting"
                 : r.Filling ? "filling"
                             : "not_filling";
  doc["hint"] = nullptr;
  if (collecting) doc["hint"] = kCollectingHint;
  doc["primary_window"] = contract["primary_window"];
  doc["primary_reason"] = contract["primary_reason"];
  doc["confidence"] = contract["confidence"];
  for (const char* key : {"capacity", "reserve", "avail"}) {
    doc[key] = contract[key];
    doc[std::string(key) + "_h"] = contract[std::string(key) + "_h"];
  }
  doc["history_span_s"] = contract["history_span_s"];

  const std::int64_t cutoff = cutoffOf(args->window, n);
  // Declared before the view and kept alive as long, because the view may refer to it.
  std::vector<Sample> storage;
  const std::span<const Sample> in_window =
      forecast::InWindowView(*samples, cutoff, n, storage);
  // Counted before thinning, whereas "points" below is the number of samples sent.
  doc["samples_in_window"] = in_window.size();
  json shown = json::array();
  for (const Sample& s : forecast::Downsample(in_window, args->points)) {
    shown.push_back(sampleJSON(s));
  }
  // The size has to be read before the array is moved away on the next statement.
  doc["points"] = shown.size();
  doc["samples"] = std::move(shown);

  // The crossings are the badge's times to full and to the reserve.
  json crossings = json::object();
  for (const char* key : {"full_at", "full_at_age_s", "full_in_s", "reserve_at",
                          "reserve_at_age_s", "reserve_in_s"}) {
    crossings[key] = nullptr;
  }
  if (!collecting) {
    for (const char* x : {"full", "reserve"}) {
      const std::string eta = fmt::format("eta_{}", x);
      // The two are looked at separately: a disk under its reserve that isn't filling has a
      // reserve time of now but no time to full.
      if (contract[eta + "_at"].is_null()) continue;
      crossings[fmt::format("{}_at", x)] = contract[eta + "_at"];
      crossings[fmt::format("{}_at_age_s", x)] = contract[eta + "_at_age_s"];
      crossings[fmt::format("{}_in_s", x)] = contract[eta + "_s"];
    }
  }

  doc["projection"] = nullptr;
  if (!collecting) {
    json p = json::object();
    cli::withTime(p, "from", now, now);
    p["avail"] = r.Avail;
    p["avail_h"] = Human(r.Avail);
    // at throws if the primary window is missing, so a primary name must always have its entry in
    // Windows.
    p["slope_bytes_per_hour"] = r.Windows.at(r.Primary).SlopeBytesPerHour;
    doc["projection"] = std::move(p);
  }

  // A copy, so that the extra "all" fit can be added without touching the estimate.
  std::map<std::string, forecast::Window> windows(r.Windows.begin(),
                                                  r.Windows.end());
  if (args->window == "all") windows["all"] = forecast::FitAll(*samples, n);
  json fits = json::object();
  for (const auto& [name, w] : windows) {
    json f = fitJSON(w);
    if (w.OK && e.Samples > 0) {
      // These crossings follow each window's own slope, so the fits may give different dates.
      if (auto c =
              forecast::Crossings(r.Avail, r.Reserve, n, w.SlopeBytesPerHour)) {
        withWideTime(f, "full_at", secondsNs(c->full), now);
        withWideTime(f, "reserve_at", secondsNs(c->reserve), now);
      }
    }
    fits[name] = std::move(f);
  }
  // The primary fit takes over the headline times, so the chart and the badge show the same dates.
  // A known time to full comes with one to the reserve: filling sets both, and 0 available is at
  // or below any reserve. This has to run before crossings is moved into the document.
  if (!crossings["full_at"].is_null() && fits.contains(r.Primary)) {
    json& f = fits[r.Primary];
    for (const char* key :
         {"full_at", "full_at_age_s", "reserve_at", "reserve_at_age_s"}) {
      f[key] = crossings[key];
    }
  }
  doc["crossings"] = std::move(crossings);
  doc["fits"] = std::move(fits);
  // Jumps are detected over the whole history and only then limited by the cutoff, so one near the
  // start of the window is still judged with the samples before it.
  doc["annotations"] =
      annotations(*store, forecast::Events(*samples, n), cutoff, now);
  return doc;
}

}  // namespace brevane::report
