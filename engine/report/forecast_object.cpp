/*
 * Turns a forecast estimate into the JSON object and the text that commands show. Samples go
 * through forecastFrom, which adds their count and time span to the estimator's result;
 * forecastContract and forecastText then render that one value, with the times to full and to the
 * reserve put through the same three cases: reached, filling or unknown. Times are handled as
 * 128-bit nanoseconds and formatted here, because a crossing can lie beyond what a 64-bit clock
 * value holds. A count of zero samples must be checked before the figures are read, since an empty
 * estimate has zero available space and would look like a full disk.
 */
#include "report/forecast_object.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>

#include "agent/config.h"
#include "cli/clock.h"
#include "cli/duration.h"
#include "cli/json.h"
#include "forecast/samples.h"
#include "report/texts.h"

namespace brevane::report {

namespace {

using forecast::Duration;
using forecast::Jump;
using nlohmann::json;

// Indexed by severity, so a value must be checked or clamped to 0 to 3 first.
constexpr std::array<const char*, 4> kSeverityLabels = {"ok", "watch", "warn",
                                                        "critical"};

std::int64_t unixSeconds(cli::Time t) {
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

// The callers treat the count as nanoseconds, so cli::Time must tick in nanoseconds.
wideNanos nanos(cli::Time t) { return t.time_since_epoch().count(); }

// Floor division, so a time before the epoch lands in the second it
// belongs to.
std::int64_t floorDiv(wideNanos a, std::int64_t b) {
  wideNanos q = a / b;
  // Division truncates toward zero, so a quotient with a remainder and differing signs is one too
  // high: -1 / 86400 gives 0 and becomes -1.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<std::int64_t>(q);
}

std::int64_t clampToInt64(wideNanos v) {
  constexpr auto lo = std::numeric_limits<std::int64_t>::min();
  constexpr auto hi = std::numeric_limits<std::int64_t>::max();
  if (v < lo) return lo;
  if (v > hi) return hi;
  return static_cast<std::int64_t>(v);
}

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// The six keys of one time to full or to the reserve.
void etaKeys(json& o, const std::string& x, bool reached, Duration eta,
             const forecastEstimate& e, cli::Time now) {
  const forecast::Result& r = e.Result;
  // Reached comes before the trend, so a disk that is already full reads "now" even when it isn't
  // filling. The sample count keeps an empty estimate, where 0 available equals full, out of this
  // case.
  if (reached && e.Samples > 0) {
    o[x + "_s"] = 0;
    o[x + "_h"] = "now";
    cli::withTime(o, x + "_at", now, now);
    return;
  }
  if (e.Samples > 0 && !r.Primary.empty() && r.Filling) {
    o[x + "_s"] = std::chrono::duration_cast<std::chrono::seconds>(eta).count();
    o[x + "_h"] = fmt::format("{:.1f} days", seconds(eta) / 3600 / 24);
    // The sum is made in 128 bits, as now plus a long eta can pass the end of 64-bit nanoseconds.
    withWideTime(o, x + "_at", nanos(now) + eta.count(), now);
    return;
  }
  // Unknown times keep their three keys as null, but no age key is written.
  o[x + "_s"] = nullptr;
  o[x + "_h"] = nullptr;
  o[x + "_at"] = nullptr;
}

}  // namespace

forecastEstimate forecastFrom(std::span<const forecast::Sample> samples,
                              std::int64_t now) {
  forecastEstimate e;
  e.Result = forecast::Estimate(samples, now);
  std::int64_t oldest = std::numeric_limits<std::int64_t>::max();
  std::int64_t newest = std::numeric_limits<std::int64_t>::min();
  for (const forecast::Sample& s : samples) {
    // Samples later than now are left out of the count and the span, although Estimate is given
    // the whole list.
    if (s.T > now) continue;
    ++e.Samples;
    oldest = std::min(oldest, s.T);
    newest = std::max(newest, s.T);
  }
  // Without a counted sample the two limits still hold their starting extremes, so the span is
  // left at 0.
  if (e.Samples > 0) {
    e.Span = forecast::secondsToDuration(forecast::subSat(newest, oldest));
  }
  return e;
}

Result<forecastEstimate> loadForecast(cli::Time now) {
  auto dir = agent::Dir();
  if (!dir) return std::unexpected(dir.error());
  auto samples = forecast::ReadSamples(*dir, 0);
  if (!samples) return std::unexpected(samples.error());
  return forecastFrom(*samples, unixSeconds(now));
}

Result<forecastEstimate> loadForecast() {
  return loadForecast(cli::clockNow());
}

std::string slopePerDayH(double bytes_per_hour) {
  const double d = bytes_per_hour * 24;
  const double magnitude = std::fabs(d);
  // Truncated to whole bytes; a slope past what 64 bits count (or NaN)
  // reads as the largest count rather than wrapping.
  std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max();
  // The bound is 2 to the power 64. Converting a double at or past it to 64 bits is undefined, and
  // NaN fails the comparison, so both keep the maximum set above.
  if (magnitude < 18446744073709551616.0) {
    bytes = static_cast<std::uint64_t>(magnitude);
  }
  return fmt::format("{}{}/day (available space)", d < 0 ? "\u2212" : "+",
                     Human(bytes));
}

json windowJSON(const forecast::Window& w) {
  json o = json::object();
  o["samples"] = w.N;
  o["points"] = w.Points;
  o["span_s"] = seconds(w.Span);
  o["slope_bytes_per_hour"] = w.SlopeBytesPerHour;
  o["slope_per_day_h"] = slopePerDayH(w.SlopeBytesPerHour);
  o["valid"] = w.OK;
  return o;
}

std::vector<Jump> largestJumps(std::span<const Jump> jumps, std::size_t n) {
  std::vector<Jump> out(jumps.begin(), jumps.end());
  auto magnitude = [](const Jump& j) {
    // The unsigned negation gives the right magnitude for the smallest 64-bit value too.
    return j.Delta < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(j.Delta)
                       : static_cast<std::uint64_t>(j.Delta);
  };
  // The first sort picks the largest and the second restores time order after the cut. Being
  // stable, the first keeps equal magnitudes in the order given, so the earlier one survives the
  // cut only if the input is in time order.
  std::stable_sort(out.begin(), out.end(), [&](const Jump& a, const Jump& b) {
    return magnitude(a) > magnitude(b);
  });
  if (out.size() > n) out.resize(n);
  std::stable_sort(out.begin(), out.end(),
                   [](const Jump& a, const Jump& b) { return a.T < b.T; });
  return out;
}

json jumpJSON(const Jump& jump, cli::Time now) {
  json o = json::object();
  o["delta"] = jump.Delta;
  o["delta_h"] = plusH(jump.Delta);
  // Delta counts space lost, so a positive one means available space went down; zero is also
  // reported as down.
  o["direction"] = jump.Delta >= 0 ? "down" : "up";
  o["excluded_from_fit"] = jump.Excluded;
  // The widening comes before the multiplication, which could overflow in 64 bits.
  withWideTime(o, "at", static_cast<wideNanos>(jump.T) * 1'000'000'000, now);
  withWideTime(o, "from", static_cast<wideNanos>(jump.From) * 1'000'000'000,
               now);
  return o;
}

std::string unixRFC3339(std::int64_t secs) {
  // Days to civil date (proleptic Gregorian), valid over the whole 64-bit
  // range of days that seconds can give.
  const std::int64_t days = floorDiv(secs, 86400);
  // The floor division above keeps this within 0 to 86399, also before the epoch.
  const std::int64_t rem = secs - days * 86400;
  // The day count is shifted so that years start in March, which puts a leap day at the end of its
  // year. For second 0, z is 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which gives
  // day 1 and month 1; the year 1969 then becomes 1970 below.
  const std::int64_t z = days + 719468;
  // The subtraction turns truncation into a floor for negative z, so doe stays within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe =
      (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a March-based year, so they belong to the next calendar year.
  if (m <= 2) ++y;
  return fmt::format("{}{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", y < 0 ? "-" : "",
                     y < 0 ? -y : y, m, d, rem / 3600, rem / 60 % 60, rem % 60);
}

void withWideTime(json& obj, const std::string& key, wideNanos at_ns,
                  cli::Time now) {
  obj[key] = unixRFC3339(floorDiv(at_ns, 1'000'000'000));
  // The age is negative for a time ahead of now, and is clamped because a far time may not fit in
  // 64 bits.
  obj[key + "_age_s"] = clampToInt64((nanos(now) - at_ns) / 1'000'000'000);
}

json forecastContract(cli::Time now, const forecastEstimate& e) {
  const forecast::Result& r = e.Result;
  json o = json::object();
  o["avail"] = r.Avail;
  o["avail_h"] = Human(r.Avail);
  o["capacity"] = r.Capacity;
  o["capacity_h"] = Human(r.Capacity);
  o["reserve"] = r.Reserve;
  o["reserve_h"] = Human(r.Reserve);
  o["filling"] = r.Filling;
  o["primary_window"] = r.Primary;
  o["primary_reason"] = nullptr;
  if (!r.Reason.empty()) o["primary_reason"] = r.Reason;
  o["confidence"] = r.Confidence;
  o["severity"] = r.Severity;
  // A severity outside 0 to 3 gets an empty label here, while forecastText clamps it to the
  // nearest label.
  o["severity_label"] =
      r.Severity >= 0 && r.Severity <= 3
          ? kSeverityLabels[static_cast<std::size_t>(r.Severity)]
          : "";
  o["samples"] = e.Samples;
  o["history_span_s"] = seconds(e.Span);
  etaKeys(o, "eta_full", r.Avail == 0, r.ETAFull, e, now);
  // Available space equal to the reserve already counts as reached.
  etaKeys(o, "eta_reserve", r.Reserve >= r.Avail, r.ETAReserve, e, now);
  json windows = json::object();
  for (const auto& [name, w] : r.Windows) windows[name] = windowJSON(w);
  o["windows"] = std::move(windows);
  json jumps = json::array();
  for (const Jump& j : largestJumps(r.Jumps, 20)) {
    jumps.push_back(jumpJSON(j, now));
  }
  o["jumps"] = std::move(jumps);
  o["down_spread_bytes_per_hour"] = r.DownSpread;
  return o;
}

namespace {

std::string etaText(const forecastEstimate& e, bool reached, Duration eta) {
  const forecast::Result& r = e.Result;
  // This test must stay first: an empty estimate has 0 available and would otherwise read "now".
  if (e.Samples == 0) return "insufficient history";
  if (reached) return "now";
  if (r.Primary.empty()) return "insufficient history";
  if (r.Filling) return fmt::format("{:.1f} hours", seconds(eta) / 3600);
  return "not filling";
}

}  // namespace

std::string forecastText(const forecastEstimate& e) {
  const forecast::Result& r = e.Result;
  std::string text;
  if (e.Samples == 0) {
    // Nothing was sampled yet: the estimate's figures are all zero.
    text = fmt::format(
        "Available: {}\nReserve: no samples yet\nSamples: no samples yet\n",
        e.NowAvail && e.NowCapacity
            ? fmt::format("{} of {} (now)", Human(*e.NowAvail),
                          Human(*e.NowCapacity))
            : std::string("unknown"));
  } else {
    text = fmt::format(
        "Available: {} of {}\nReserve: {}\nSamples: {} spanning {}\n",
        Human(r.Avail), Human(r.Capacity), Human(r.Reserve), e.Samples,
        cli::FormatDuration(e.Span));
  }
  for (std::string_view name : forecast::kWindowNames) {
    forecast::Window w;
    // A window that the estimate lacks is printed from a default Window, so the text has a line
    // for each known name.
    if (auto it = r.Windows.find(name); it != r.Windows.end()) w = it->second;
    std::string trend = "\u2014";
    // Points can be fewer than the samples in N, and one point gives no slope, so the dash depends
    // on Points and not on validity.
    if (w.Points > 1) {
      trend = fmt::format("{:+.2f} GiB/day",
                          w.SlopeBytesPerHour * 24 / 1073741824.0);
    }
    text += fmt::format("{}: {} available-space trend ({} samples, {}; {})\n",
                        name, trend, w.N, cli::FormatDuration(w.Span),
                        w.OK ? "valid" : "insufficient history");
  }
  // Only the label uses the clamped value; the number in brackets is the severity as estimated.
  const int sev = std::clamp(r.Severity, 0, 3);
  text += fmt::format(
      "ETA full: {}\nETA reserve: {}\nConfidence: {}\nSeverity: {} ({})\n",
      etaText(e, r.Avail == 0, r.ETAFull),
      etaText(e, r.Avail <= r.Reserve, r.ETAReserve), r.Confidence,
      kSeverityLabels[static_cast<std::size_t>(sev)], r.Severity);
  return text;
}

}  // namespace brevane::report
