/*
 * Turns the history up to now into one Result: window slopes first, then the primary window, the
 * times to full and to the reserve, confidence and severity. The fast rule runs last and may
 * replace the primary window, after which fill and the confidence are worked out again. Severity
 * reads what fill has set, so fill has to come first.
 */
#include "forecast/estimate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brevane::forecast {
namespace {

constexpr std::uint64_t kMinReserve = 21'474'836'480;  // 20 GiB
constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kWeek = 604'800;
constexpr std::int64_t kFastSeverityAfter = 4'200;

// The base rule of the severity.
int Severity(const Result& r, std::span<const Sample> samples,
             std::int64_t now) {
  using std::chrono::hours;
  int s = 0;
  if (r.Filling && r.ETAReserve < hours(7 * 24)) s = 1;
  if (r.Filling && r.ETAReserve < hours(72)) s = 2;
  const double tenth = static_cast<double>(r.Capacity) / 10;
  const std::int64_t day_ago = subSat(now, kDay);
  for (const Sample& x : samples) {
    // Compared as doubles because the unsigned difference would wrap when space has grown since x.
    if (x.T >= day_ago &&
        static_cast<double>(x.Avail) - static_cast<double>(r.Avail) > tenth) {
      s = std::max(s, 2);
      break;
    }
  }
  if (r.Avail < r.Reserve) s = 3;
  return s;
}

}  // namespace

// Resets its outputs first because Estimate calls it again after changing Primary. With 600 GB
// left, a 50 GB reserve and a slope of -1 GB an hour, it gives 600 and 550 hours.
void fill(Result& r) {
  r.Filling = false;
  r.ETAFull = Duration(0);
  r.ETAReserve = Duration(0);
  if (r.Primary.empty()) return;
  auto it = r.Windows.find(r.Primary);
  if (it == r.Windows.end()) return;
  const double s = it->second.SlopeBytesPerHour;
  if (!(s < 0)) return;
  r.Filling = true;
  r.ETAFull = hoursToDuration(static_cast<double>(r.Avail) / -s);
  // At or below the reserve ETAReserve stays zero, which Severity reads as already due.
  if (r.Reserve < r.Avail) {
    r.ETAReserve =
        hoursToDuration(static_cast<double>(r.Avail - r.Reserve) / -s);
  }
}

std::string spreadConfidence(
    const std::map<std::string, Window, std::less<>>& windows,
    std::span<const std::string_view> names, double seed) {
  // Starting from the seed counts the primary slope even if names lacks it. Slopes of -1.0, -1.2
  // and -1.3 spread by 0.3, within a quarter of 1.3, so they are steady.
  double lo = seed, hi = seed;
  for (std::string_view name : names) {
    auto it = windows.find(name);
    if (it == windows.end() || !it->second.OK) continue;
    lo = std::min(lo, it->second.SlopeBytesPerHour);
    hi = std::max(hi, it->second.SlopeBytesPerHour);
  }
  return hi - lo > 0.25 * std::max(std::fabs(lo), std::fabs(hi)) ? "bursty"
                                                                 : "steady";
}

Result Estimate(std::span<const Sample> in, std::int64_t now) {
  Result r;
  std::vector<Sample> storage;
  const std::span<const Sample> samples =
      InWindowView(in, std::numeric_limits<std::int64_t>::min(), now, storage);
  if (samples.empty()) {
    for (std::string_view name : kWindowNames)
      r.Windows.emplace(name, Window{});
    return r;
  }
  // One jump scan serves the fits and every replay of the fast rule.
  const StepScan scan(samples);
  Fits f = windowsAt(samples, now, kWindowNames, scan);
  r.Windows = std::move(f.windows);
  const std::int64_t week_ago = subSat(now, kWeek);
  for (const Jump& j : f.jumps) {
    if (j.T >= week_ago) r.Jumps.push_back(j);
  }
  r.DownSpread = f.spread;
  r.Avail = samples.back().Avail;
  r.Capacity = samples.back().Total;
  // A twentieth of the disk, but at least the minimum: 1 TB gives 50 GB, while 250 GB would give
  // 12.5 GB and is raised to 20 GiB.
  r.Reserve = std::max(r.Capacity / 20, kMinReserve);

  if (r.Windows.at("24h").OK) {
    r.Primary = "24h";
    r.Reason = "default";
  } else if (r.Windows.at("6h").OK) {
    r.Primary = "6h";
    r.Reason = "short_history";
  } else if (r.Windows.at("1h").OK) {
    r.Primary = "1h";
    r.Reason = "short_history";
  }
  fill(r);
  // Otherwise Confidence keeps its initial "low", as with a 6h primary over four hours of history.
  if (!r.Primary.empty() && r.Primary != "1h" &&
      subSat(samples.back().T, samples.front().T) >= kDay) {
    static constexpr std::string_view kNames[] = {"6h", "24h", "7d"};
    r.Confidence = spreadConfidence(r.Windows, kNames,
                                    r.Windows.at(r.Primary).SlopeBytesPerHour);
  }
  r.Severity = Severity(r, samples, now);

  const FastState fast = fastState(samples, now, r.Reserve, scan);
  if (!fast.window.empty()) {
    const int s0 = r.Severity;
    r.Primary = fast.window;
    r.Reason = "fast";
    r.FastHeld = fast.held;
    fill(r);
    static constexpr std::string_view kNames[] = {"1h", "6h"};
    r.Confidence = spreadConfidence(
        r.Windows, kNames, r.Windows.at(fast.window).SlopeBytesPerHour);
    r.Severity = s0;
    // The fast window can raise the severity but never lower it, and only once it has held for 70
    // minutes and the fall still goes on.
    if (fast.held >= std::chrono::seconds(kFastSeverityAfter) &&
        fast.falling_now) {
      r.Severity = std::max(s0, Severity(r, samples, now));
    }
  }
  return r;
}

}  // namespace brevane::forecast
